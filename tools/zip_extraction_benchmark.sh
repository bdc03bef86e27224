#!/usr/bin/env bash
# Times the extraction of a 256 MiB product-like package (a few thousand entries) by the installer's
# zip extraction against `bsdtar -xf` of the same archive: median of repeated runs (hyperfine), then
# the ratio of the medians. Target: at most 1.1.
#
#   tools/zip_extraction_benchmark.sh [BUILD_DIR] [WORK_DIR]
#
# BUILD_DIR (default build-bench beside the repository) gets an optimised build with the benchmarks;
# WORK_DIR (default a fresh folder under ${TMPDIR:-/tmp}) holds the package and the extracted trees.
# RUNS (default 15) and MIB (default 256) can be set in the environment.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$repo/../build-bench}"
work="${2:-$(mktemp -d "${TMPDIR:-/tmp}/qm-zip-bench.XXXXXX")}"
runs="${RUNS:-15}"
mib="${MIB:-256}"

for tool in hyperfine bsdtar jq cmake ninja; do
    command -v "$tool" >/dev/null || { echo "missing $tool (see scripts/packages.txt)" >&2; exit 1; }
done

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BENCH=ON -DQM_TESTS=OFF >/dev/null
cmake --build "$build" --target zip_extraction_bench -j4 >/dev/null
bench="$build/bench/zip_extraction_bench"

package="$work/package.zip"
[[ -f "$package" ]] || "$bench" make-package "$package" "$mib"
entries="$(bsdtar -tf "$package" | wc -l)"
echo "package: $(du -m "$package" | cut -f1) MiB, $entries entries, in $work"

out="$work/out"
hyperfine --warmup 2 --runs "$runs" --export-json "$work/result.json" \
    --prepare "rm -rf '$out' && mkdir -p '$out'" \
    -n quillmarsh "'$bench' extract '$package' '$out'" \
    -n bsdtar "bsdtar -xf '$package' -C '$out'"

ours="$(jq '.results[] | select(.command == "quillmarsh") | .median' "$work/result.json")"
theirs="$(jq '.results[] | select(.command == "bsdtar") | .median' "$work/result.json")"
ratio="$(jq -n --argjson a "$ours" --argjson b "$theirs" '$a / $b * 1000 | round / 1000')"
echo "median: quillmarsh ${ours}s, bsdtar ${theirs}s, ratio $ratio (target <= 1.1)"
rm -rf "$out"
