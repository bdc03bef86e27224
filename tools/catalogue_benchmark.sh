#!/usr/bin/env bash
# Times reading the catalogue, four ways, on a Release build:
#   1. in process (bench/release_index_bench --side-by-side): the release index reader on a catalogue
#      of 200 releases x 40 products (2.5 MB), interleaved read by read with a plain simdjson On Demand
#      reader that builds the same records and with Python's json.loads of the same file; then the
#      same catalogue with 16 MiB of long notes, of "x" and of "}", against the reference. CPU time per
#      read: medians and the round-by-round ratios (min, median, max). Targets, on the median of reader
#      / reference: at most 1.2 on the default catalogue, at most 1.0 on the long notes.
#   2. a catalogue whose 16 MiB of notes are made of "}" against the same with "x" (the reader's time
#      follows the file's length whatever its strings hold). Target: median at most 2.
#   3. the first read of a process against the warm reads after it, the reader's and the reference's,
#      in fresh processes taking turns: the ratio per process (min, median, max), the reader's first
#      read against the reference's, and how far the first read raises the process's peak resident
#      memory, as a multiple of the file's size (json.loads's from a fresh Python process beside it;
#      no target). Targets: the median of first / warm at most 2; of reader / reference at most 1.2.
#   Every read of the reader is checked against the reference's records (or, in 2, the two catalogues'
#   against each other): a difference ends the script with 1.
#   4. whole commands (tools/side_by_side.py, interleaved): an unattended offline install
#      ("--skipUpdate --offlineMode") of the sample plug-ins against the sample catalogue, and against
#      a large one (the sample's releases, which stay the newest, and below them the 200 x 40 releases
#      renumbered to lower versions). Before every run the plug-ins installed by the run before are
#      removed, and after it the check that each named product's plug-in is in place again: both
#      sides install the same products, and a run that installs nothing ends the script with 1. No
#      target: the CPU ratio large / sample shows what the catalogue's size costs a whole command.
#   Min and max of the ratios show their spread and are not judged. A missed target does not stop the
#   script: it ends with exit code 1 after the last report.
#
#   tools/catalogue_benchmark.sh [BUILD_DIR] [WORK_DIR]
#
# BUILD_DIR (default build-bench beside the repository) gets an optimised build with the benchmarks;
# WORK_DIR (default a fresh folder under ${TMPDIR:-/tmp}) holds the two sandboxes. RUNS (default 20)
# rounds. Everything runs on one core, CORE (default the last one it may use), so that all sides meet the same
# machine. BASELINE, the release_index_bench of another build, joins the first reads of 3, process by
# process in turn with this build's.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$repo/../build-bench}"
work="${2:-$(mktemp -d "${TMPDIR:-/tmp}/qm-catalogue-bench.XXXXXX")}"
runs="${RUNS:-20}"
# shellcheck source=bench/cpu_affinity.sh
. "$repo/bench/cpu_affinity.sh"
core="${CORE:-$(allowed_cores | tail -n 1)}"
check_allowed_core "$core"
mkdir -p "$work"

for tool in jq python3 taskset cmake ninja; do
    command -v "$tool" >/dev/null || { echo "missing $tool (see scripts/packages.txt)" >&2; exit 1; }
done

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BENCH=ON -DQM_TESTS=OFF >/dev/null
cmake --build "$build" --target release_index_bench quillmarsh_installer_bundle -j4 >/dev/null
bench="$build/bench/release_index_bench"

# A missed target (exit code 1) is remembered and the script goes on; anything else ends it.
missed=0
judged() {
    local status=0
    "$@" || status=$?
    case "$status" in
        0) ;;
        1) missed=1 ;;
        *) exit "$status" ;;
    esac
}

echo "== In process (CPU time per read, core $core)"
judged taskset -c "$core" "$bench" --side-by-side="$runs"

echo "== Notes made of \"}\" against the same notes made of \"x\" (CPU time per read, core $core)"
judged taskset -c "$core" "$bench" --brace-notes="$runs"

echo "== First read of a process against the warm reads after it (CPU time, $runs processes each)"
# The reader, the reference (and a baseline) each in fresh processes, in an order rotating from round
# to round; every reader process also checks its records against the reference's.
names=(reader reference)
commands=("$bench --first-read=10" "$bench --first-read-reference=10")
if [[ -n "${BASELINE:-}" ]]; then
    names+=(baseline)
    commands+=("$BASELINE --first-read=10")
fi
for round in $(seq "$runs"); do
    for turn in "${!commands[@]}"; do
        side=$(((turn + round) % ${#commands[@]}))
        # shellcheck disable=SC2086 # the command's words
        line=$(taskset -c "$core" ${commands[$side]})
        echo "$round ${names[$side]} $line"
    done
done >"$work/first-reads.txt"
# json.loads's first load, in a Python process of its own.
taskset -c "$core" "$bench" --benchmark_filter='PythonJsonLoads' \
    --benchmark_out="$work/python.json" --benchmark_out_format=json >/dev/null
python_peak=$(jq -r '.benchmarks[] | select(.run_name | startswith("BM_PythonJsonLoads")) | .peak_x_file' \
    "$work/python.json")
judged python3 - "$work/first-reads.txt" "$python_peak" <<'EOF'
import statistics, sys
# round side "first" ms "warm" ms "first-faults" count "peak-x-file" multiple
rows = [line.split() for line in open(sys.argv[1])]
first = {(row[0], row[1]): float(row[3]) for row in rows}
warm = {(row[0], row[1]): float(row[5]) for row in rows}
rounds = sorted({row[0] for row in rows})
sides = ["reader"] + [side for side in dict.fromkeys(row[1] for row in rows) if side != "reader"]


def spread(values):
    return f"min {min(values):.2f}  median {statistics.median(values):.2f}  max {max(values):.2f}"


def verdict(met):
    return "met" if met else "MISSED"


for side in sides:
    ratios = [first[r, side] / warm[r, side] for r in rounds]
    faults = [int(row[7]) for row in rows if row[1] == side]
    # An older baseline prints no peak.
    peaks = [float(row[9]) for row in rows if row[1] == side and len(row) > 9]
    peak = f"; peak memory growth of the first read {statistics.median(peaks):.2f} x the file" if peaks else ""
    print(f"  {side:9}: first {statistics.median(first[r, side] for r in rounds):.2f} ms,"
          f" warm {statistics.median(warm[r, side] for r in rounds):.2f} ms, first / warm: {spread(ratios)};"
          f" page faults of the first read {statistics.median(faults):.0f}{peak}")
print(f"  json.loads: peak memory growth of the first load {float(sys.argv[2]):.2f} x the file (no target)")
met = True
reader = statistics.median(first[r, "reader"] / warm[r, "reader"] for r in rounds)
met &= reader <= 2
print(f"  reader's first / warm (target: median at most 2): {verdict(reader <= 2)}")
for other in sides[1:]:
    ratios = [first[r, "reader"] / first[r, other] for r in rounds]
    line = f"  first read, reader / {other}, round by round: {spread(ratios)}"
    if other == "reference":
        line += f" (target: median at most 1.2) {verdict(statistics.median(ratios) <= 1.2)}"
        met &= statistics.median(ratios) <= 1.2
    print(line)
sys.exit(0 if met else 1)
EOF

echo "== Whole commands"
catalogue="$work/catalogue-200x40.json"
"$bench" --catalogue="$catalogue"
for name in sample large; do
    rm -rf "${work:?}/$name"
    "$repo/scripts/demo" "$build/app/Quillmarsh Installer.app" "$work/$name" >/dev/null
done
# The large catalogue: the sample's releases, then the 200 x 40 renumbered below the sample's lowest
# version, so that the sample's newest release stays the newest and both sides install the same
# products from it.
large_index="$work/large/Library/Application Support/Quillmarsh/cache/index.json"
jq -c --slurpfile big "$catalogue" '
    ([.releases[].version | tonumber] | min) as $lowest
    | .releases += [$big[0].releases | to_entries[] | .value + {version: ($lowest - 1 - .key)}]' \
    "$large_index" >"$work/index.json"
mv "$work/index.json" "$large_index"
sample_index="$work/sample/Library/Application Support/Quillmarsh/cache/index.json"
echo "catalogues: sample $(stat -c %s "$sample_index") bytes, large $(stat -c %s "$large_index") bytes"
# The ids of the newest release that is no preview, as the installer picks it.
newest_ids() {  # INDEX
    jq -c '[.releases[] | select((.preview // false | tostring) as $p | $p != "true" and $p != "1")]
        | max_by(.version | tonumber) | [.plugins[].id]' "$1"
}
if [[ "$(newest_ids "$sample_index")" != "$(newest_ids "$large_index")" ]]; then
    echo "the two catalogues' newest releases differ: $(newest_ids "$sample_index") / $(newest_ids "$large_index")" >&2
    exit 1
fi

products="Reed Synth, Marsh Verb, Field Recordings"
# What the products put in place: removed before every run, so that every run installs them, and looked
# for after it.
for name in sample large; do
    root="$work/$name"
    for format in Components/%s.component VST/Quillmarsh/%s.vst VST3/Quillmarsh/%s.vst3; do
        for bundle in ReedSynth MarshVerb; do
            # shellcheck disable=SC2059 # the format names the bundle
            printf "$root/Library/Audio/Plug-Ins/$format\n" "$bundle"
        done
    done >"$work/installed-$name.txt"
    echo "$root/Library/Application Support/Quillmarsh/banks/FieldRecordings.bank" >>"$work/installed-$name.txt"
done
prepare=$(printf 'cat %q %q | xargs -d "\\n" rm -rf' "$work/installed-sample.txt" "$work/installed-large.txt")
# shellcheck disable=SC2016 # expanded by the shell that runs the check
check=$(printf 'while IFS= read -r path; do [ -e "$path" ] || { echo "$SIDE installed nothing at $path" >&2; exit 1; }; done <%q/installed-$SIDE.txt' "$work")

command_for() {  # SANDBOX
    local root="$1" home
    home="$root$(getent passwd "$(id -u)" | cut -d: -f6)"
    local data="$root/Library/Application Support/Quillmarsh"
    printf 'env QUILLMARSH_ROOT=%q HOME=%q %q --quiet install --plugins %q --auPath %q --vst2Path %q --skipUpdate --offlineMode' \
        "$root" "$home" "$data/Quillmarsh Installer.app/Contents/MacOS/Quillmarsh Installer" \
        "$products" "$root/Library/Audio/Plug-Ins/Components" "$root/Library/Audio/Plug-Ins/VST/Quillmarsh"
}
python3 "$repo/tools/side_by_side.py" --rounds "$runs" --warmup 3 --core "$core" --json "$work/commands.json" \
    --prepare "$prepare" --check "$check" \
    "large=$(command_for "$work/large")" "sample=$(command_for "$work/sample")"

if ((missed)); then
    echo "a target was missed (see MISSED above)" >&2
    exit 1
fi
