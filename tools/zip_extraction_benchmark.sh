#!/usr/bin/env bash
# Times what an install does with a package against `bsdtar -xf` of the same archive, for three
# packages: a 256 MiB product-like package of a few thousand entries, six large files of 201 MiB in
# all, and 50,000 presets of 1 to 4 KiB whose directory lists them in a shuffled order (the same
# files as a copy listed in the order they lie, which the format does not require). The installer's side ("zip_extraction_bench install") checks the archive's directory,
# unpacks the entries into a fresh staging folder beside the destination and swaps that into the
# destination's place, as the installation tasks do; bsdtar extracts the archive into the folder.
# Each package is timed twice: a first install into an empty folder, and an upgrade over an installed
# copy (put there, untimed, by bsdtar before every run), where the install also swaps the copies and
# removes the old one and bsdtar writes over the files in place.
# Both write the same tree: the product-like package is unpacked under its bundle's prefix, the others
# with an empty prefix, as presets and additional files are. The shuffled package is timed for a first
# install only, with a third side: the same install of the copy listed in order ("ordered"). The sides run interleaved
# (tools/side_by_side.py: each round runs every side once, in a rotating order), pinned to one core,
# each into an emptied folder with nothing left to write back from the run before; printed are the
# medians and the round-by-round ratios of the installer's time to bsdtar's (min, median, max).
# Before the timed rounds each side runs once into a folder of its own, and the trees are compared
# with bsdtar's (names, types, modes and bytes): a difference ends the script with 1.
# The work differs in one respect: bsdtar restores each entry's modification time (a utimensat per
# file), which the installer does not; the ratios include that difference.
# Target: the median wall-time ratio of the install to bsdtar at most 0.85 for every package, first
# install and upgrade alike, on a quiet machine and on a busy one; and the shuffled package's install
# costs no more than the ordered copy's beyond noise (median ratio at most 1.05). The script ends with
# 1 when any of the five cases misses a target.
# LOAD=busy keeps every other allowed core busy for the timed cases, as a parallel build does
# (bench/busy_load.sh). The load ends on every way out of the script, and with it.
#
#   tools/zip_extraction_benchmark.sh [BUILD_DIR] [WORK_DIR]
#
# BUILD_DIR (default build-bench beside the repository) gets an optimised build with the benchmarks;
# WORK_DIR (default a fresh folder under ${TMPDIR:-/tmp}; put it on the file system to measure) holds
# the packages and the extracted trees. In the environment: RUNS (default 15) rounds, MIB (default
# 256) for the product-like package, CORE (default the last one), TARGET (default 0.85), NOISE
# (default 1.05, the shuffled install's most against the ordered one's), LOAD (quiet, the default, or
# busy; see above), CASES (default all five: many/install many/upgrade large/install large/upgrade
# shuffled/install), and BASELINE, the bench program of another build, timed as one more side (to
# compare two versions of the install in one run; not judged).
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$repo/../build-bench}"
work="${2:-$(mktemp -d "${TMPDIR:-/tmp}/qm-zip-bench.XXXXXX")}"
runs="${RUNS:-15}"
mib="${MIB:-256}"
target="${TARGET:-0.85}"
noise="${NOISE:-1.05}"
cases="${CASES:-many/install many/upgrade large/install large/upgrade shuffled/install}"
# shellcheck source=bench/cpu_affinity.sh
. "$repo/bench/cpu_affinity.sh"
# shellcheck source=bench/busy_load.sh
. "$repo/bench/busy_load.sh"
core="${CORE:-$(allowed_cores | tail -n 1)}"
check_allowed_core "$core"
load="${LOAD:-quiet}"
check_load "$core"
mkdir -p "$work"

for tool in bsdtar unzip python3 taskset cmake ninja; do
    command -v "$tool" >/dev/null || { echo "missing $tool (see scripts/packages.txt)" >&2; exit 1; }
done

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BENCH=ON -DQM_TESTS=OFF >/dev/null
cmake --build "$build" --target zip_extraction_bench -j4 >/dev/null
bench="$build/bench/zip_extraction_bench"
echo "file system of $work: $(df -T "$work" | awk 'NR == 2 { print $2 }')"

[[ -f "$work/many.zip" ]] || "$bench" make-package "$work/many.zip" "$mib"
[[ -f "$work/large.zip" ]] || "$bench" make-large-package "$work/large.zip"
[[ -f "$work/ordered.zip" ]] || "$bench" make-small-package "$work/ordered.zip"
[[ -f "$work/shuffled.zip" ]] || "$bench" shuffle-directory "$work/ordered.zip" "$work/shuffled.zip"

out="$work/out"
check="$work/check"
load_pids=()
rounds_pid=""
cleanup() {
    local pid
    for pid in $rounds_pid "${load_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$out" "$check"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# sides_into FOLDER: the sides as NAME=COMMAND, each putting $zip's tree into FOLDER. The install
# of the product-like package makes FOLDER/Product.vst3 from the entries under that prefix; that of
# the other package replaces FOLDER itself.
sides_into() {
    local prefix destination
    if [[ "$package" == many ]]; then
        prefix=Product.vst3
        destination="$1/Product.vst3"
    else
        prefix=""
        destination="$1"
    fi
    sides=("quillmarsh=$(printf '%q install %q %q %q' "$bench" "$zip" "$prefix" "$destination")")
    if [[ "$package" == shuffled ]]; then
        sides+=("ordered=$(printf '%q install %q %q %q' "$bench" "$work/ordered.zip" "$prefix" "$destination")")
    fi
    if [[ -n "${BASELINE:-}" ]]; then
        sides+=("baseline=$(printf '%q install %q %q %q' "$BASELINE" "$zip" "$prefix" "$destination")")
    fi
    sides+=("bsdtar=$(printf 'bsdtar -xf %q -C %q' "$zip" "$1")")
}

# Every entry below FOLDER: its path, type and mode (file times differ by design, see above).
listing() {
    (cd "$1" && find . -printf '%p %y %m\n' | LC_ALL=C sort)
}

# FOLDER as a run of the current case finds it: empty, or holding the installed copy to upgrade.
prepare_command() {
    local command
    command="$(printf 'rm -rf %q && mkdir -p %q' "$1" "$1")"
    if [[ "$case" == upgrade ]]; then
        command+="$(printf ' && bsdtar -xf %q -C %q' "$zip" "$1")"
    fi
    printf '%s && sync' "$command"
}

# Each side runs once into a folder of its own; its tree must equal bsdtar's in names, types, modes
# and bytes (its data folders open to everyone, as the install makes them), or the benchmark ends with 1.
compare_outputs() {
    rm -rf "$check"
    sides_into "$check"  # the count of sides
    local count=${#sides[@]} i name command reference=""
    for ((i = 0; i < count; i++)); do
        sides_into "$check/$i"
        name=${sides[$i]%%=*}
        command=${sides[$i]#*=}
        sh -c "$(prepare_command "$check/$i")"
        sh -c "$command"
        if [[ "$name" == bsdtar ]]; then
            reference=$i
            # The install makes data folders open to every account whatever the umask (bsdtar takes
            # the umask); the files keep the archive's modes either way.
            [[ "$package" != many ]] && find "$check/$i" -type d -exec chmod 0777 {} +
        fi
    done
    for ((i = 0; i < count; i++)); do
        sides_into "$check/$i"
        name=${sides[$i]%%=*}
        [[ "$i" == "$reference" ]] && continue
        if ! diff <(listing "$check/$reference") <(listing "$check/$i") >"$check/listing.diff" ||
            ! diff -r --no-dereference -q "$check/$reference" "$check/$i" >"$check/content.diff"; then
            echo "$package: $name's files differ from bsdtar's:" >&2
            head -n 20 "$check/listing.diff" "$check/content.diff" >&2
            exit 1
        fi
    done
    echo "outputs: every side's files, modes and bytes equal bsdtar's"
    rm -rf "$check"
}

if [[ "$load" == busy ]]; then
    start_busy_load "$core"
else
    echo "load: quiet (nothing started beside the runs)"
fi

missed=0
for run in $cases; do
    package=${run%/*}
    case=${run#*/}
    zip="$work/$package.zip"
    echo
    echo "== $package, $case: $(du -m "$zip" | cut -f1) MiB packed, $(unzip -Z1 "$zip" | wc -l) entries," \
        "$(unzip -Zt "$zip" | awk '{ printf "%d MiB", $3 / 1048576 }') unpacked; load average $(cut -d' ' -f1-3 /proc/loadavg)"
    compare_outputs
    sides_into "$out"
    # In the background: bash runs a trap only once the command in the foreground has ended, and a
    # signal must stop the load at once.
    python3 "$repo/tools/side_by_side.py" --rounds "$runs" --core "$core" \
        --json "$work/$package-$case.json" --prepare "$(prepare_command "$out")" "${sides[@]}" &
    rounds_pid=$!
    wait "$rounds_pid"
    rounds_pid=""
    # The verdict, from the round-by-round wall times.
    if ! python3 - "$work/$package-$case.json" "$target" "$noise" "$package, $case" <<'PY'; then
import json, statistics, sys
runs = {side["name"]: [run["wall"] for run in side["runs"]] for side in json.load(open(sys.argv[1]))["sides"]}
met = True
# The install against bsdtar, and a shuffled directory's install against the ordered copy's.
for other, what, target in (("bsdtar", "install / bsdtar", sys.argv[2]), ("ordered", "shuffled / ordered", sys.argv[3])):
    if other not in runs:
        continue
    ratios = sorted(a / b for a, b in zip(runs["quillmarsh"], runs[other]))
    median = statistics.median(ratios)
    verdict = "met" if median <= float(target) else "MISSED"
    met = met and verdict == "met"
    print(f"{sys.argv[4]}: {what} wall ratio min {ratios[0]:.3f}  median {median:.3f}  "
          f"max {ratios[-1]:.3f}; target {target}: {verdict}")
sys.exit(0 if met else 1)
PY
        missed=1
    fi
done
exit "$missed"
