#!/usr/bin/env bash
# Times the installer's zip extraction against `bsdtar -xf` and `unzip` of the same archive, for two
# packages: a 256 MiB product-like package of a few thousand entries, and six large files of 201 MiB
# in all. The sides run interleaved (tools/side_by_side.py: each round runs every side once, in a
# rotating order), pinned to one core, each into an emptied folder with nothing left to write back
# from the run before; printed are the medians and the round-by-round ratios (min, median, max).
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
core="${CORE:-$(($(nproc) - 1))}"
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
for package in many large; do
    zip="$work/$package.zip"
    echo
    echo "== $package: $(du -m "$zip" | cut -f1) MiB packed, $(unzip -Z1 "$zip" | wc -l) entries," \
        "$(unzip -Zt "$zip" | awk '{ printf "%d MiB", $3 / 1048576 }') unpacked"
    sides=("quillmarsh=$(printf '%q extract %q %q' "$bench" "$zip" "$out")")
    if [[ -n "${BASELINE:-}" ]]; then
        sides+=("baseline=$(printf '%q extract %q %q' "$BASELINE" "$zip" "$out")")
    fi
    sides+=("bsdtar=$(printf 'bsdtar -xf %q -C %q' "$zip" "$out")"
        "unzip=$(printf 'unzip -q %q -d %q' "$zip" "$out")")
    python3 "$repo/tools/side_by_side.py" --rounds "$runs" --core "$core" --json "$work/$package.json" \
        --prepare "$(printf 'rm -rf %q && mkdir -p %q && sync' "$out" "$out")" "${sides[@]}"
done
rm -rf "$out"
