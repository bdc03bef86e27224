#!/usr/bin/env bash
# Times the installer's zip extraction against `bsdtar -xf` and `unzip` of the same archive, for two
# packages: a 256 MiB product-like package of a few thousand entries, and six large files of 201 MiB
# in all. The sides run interleaved (tools/side_by_side.py: each round runs every side once, in a
# rotating order), pinned to one core, each into an emptied folder with nothing left to write back
# from the run before; printed are the medians and the round-by-round ratios (min, median, max).
# Before the timed rounds each side extracts once into a folder of its own, and the trees are
# compared with bsdtar's (names, types, modes and bytes): a difference ends the script with 1.
# The work differs in one respect: bsdtar and unzip restore each entry's modification time (a
# utimensat per file, which the project's side does not pay), and the installer does not restore file
# times at all. The ratios include that difference.
# Target: at most 1.0 against bsdtar for both packages.
#
#   tools/zip_extraction_benchmark.sh [BUILD_DIR] [WORK_DIR]
#
# BUILD_DIR (default build-bench beside the repository) gets an optimised build with the benchmarks;
# WORK_DIR (default a fresh folder under ${TMPDIR:-/tmp}; put it on the file system to measure) holds
# the packages and the extracted trees. In the environment: RUNS (default 15) rounds, MIB (default
# 256) for the product-like package, CORE (default the last one), and BASELINE, the bench program of
# another build, timed as one more side (to compare two versions of the extraction in one run).
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$repo/../build-bench}"
work="${2:-$(mktemp -d "${TMPDIR:-/tmp}/qm-zip-bench.XXXXXX")}"
runs="${RUNS:-15}"
mib="${MIB:-256}"
# shellcheck source=bench/cpu_affinity.sh
. "$repo/bench/cpu_affinity.sh"
core="${CORE:-$(allowed_cores | tail -n 1)}"
check_allowed_core "$core"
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

out="$work/out"
check="$work/check"
trap 'rm -rf "$out" "$check"' EXIT

# sides_into FOLDER: the sides as NAME=COMMAND, each extracting $zip into FOLDER.
sides_into() {
    sides=("quillmarsh=$(printf '%q extract %q %q' "$bench" "$zip" "$1")")
    if [[ -n "${BASELINE:-}" ]]; then
        sides+=("baseline=$(printf '%q extract %q %q' "$BASELINE" "$zip" "$1")")
    fi
    sides+=("bsdtar=$(printf 'bsdtar -xf %q -C %q' "$zip" "$1")"
        "unzip=$(printf 'unzip -q %q -d %q' "$zip" "$1")")
}

# Every entry below FOLDER: its path, type and mode (file times differ by design, see above).
listing() {
    (cd "$1" && find . -printf '%p %y %m\n' | LC_ALL=C sort)
}

# Each side extracts once into a folder of its own; its tree must equal bsdtar's in names, types,
# modes and bytes, or the benchmark ends with 1.
compare_outputs() {
    rm -rf "$check"
    sides_into "$check"  # the count of sides
    local count=${#sides[@]} i name command reference=""
    for ((i = 0; i < count; i++)); do
        sides_into "$check/$i"
        name=${sides[$i]%%=*}
        command=${sides[$i]#*=}
        mkdir -p "$check/$i"
        sh -c "$command"
        [[ "$name" == bsdtar ]] && reference=$i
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

for package in many large; do
    zip="$work/$package.zip"
    echo
    echo "== $package: $(du -m "$zip" | cut -f1) MiB packed, $(unzip -Z1 "$zip" | wc -l) entries," \
        "$(unzip -Zt "$zip" | awk '{ printf "%d MiB", $3 / 1048576 }') unpacked"
    compare_outputs
    sides_into "$out"
    python3 "$repo/tools/side_by_side.py" --rounds "$runs" --core "$core" --json "$work/$package.json" \
        --prepare "$(printf 'rm -rf %q && mkdir -p %q && sync' "$out" "$out")" "${sides[@]}"
done
