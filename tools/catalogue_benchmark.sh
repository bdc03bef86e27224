#!/usr/bin/env bash
# Times reading the catalogue, two ways, on a Release build:
#   1. in process: the release index reader on a catalogue of 200 releases x 40 products (2.5 MB),
#      side by side with Python's json.loads of the same file (bench/release_index_bench), with the
#      growth of peak resident memory as a multiple of the file's size;
#   2. whole commands (hyperfine): an unattended offline install ("--skipUpdate --offlineMode") of the
#      sample plug-ins against the sample catalogue, and against a large one (the sample's releases
#      and the 200 x 40 releases below them), then the ratio of the medians.
#
#   tools/catalogue_benchmark.sh [BUILD_DIR] [WORK_DIR]
#
# BUILD_DIR (default build-bench beside the repository) gets an optimised build with the benchmarks;
# WORK_DIR (default a fresh folder under ${TMPDIR:-/tmp}) holds the two sandboxes. RUNS (default 20).
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$repo/../build-bench}"
work="${2:-$(mktemp -d "${TMPDIR:-/tmp}/qm-catalogue-bench.XXXXXX")}"
runs="${RUNS:-20}"
mkdir -p "$work"

for tool in hyperfine jq python3 cmake ninja; do
    command -v "$tool" >/dev/null || { echo "missing $tool (see scripts/packages.txt)" >&2; exit 1; }
done

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BENCH=ON -DQM_TESTS=OFF >/dev/null
cmake --build "$build" --target release_index_bench quillmarsh_installer_bundle -j4 >/dev/null
bench="$build/bench/release_index_bench"

echo "== In process"
"$bench" --benchmark_filter='ReadReleaseIndex|PythonJsonLoads' --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true

echo "== Whole commands"
catalogue="$work/catalogue-200x40.json"
"$bench" --catalogue="$catalogue"
for name in sample large; do
    rm -rf "${work:?}/$name"
    "$repo/scripts/demo" "$build/app/Quillmarsh Installer.app" "$work/$name" >/dev/null
done
# The large catalogue: the sample's releases first (they stay the newest), then the 200 x 40.
large_index="$work/large/Library/Application Support/Quillmarsh/cache/index.json"
jq -c --slurpfile big "$catalogue" '.releases += $big[0].releases' "$large_index" >"$work/index.json"
mv "$work/index.json" "$large_index"
echo "catalogues: sample $(stat -c %s "$work/sample/Library/Application Support/Quillmarsh/cache/index.json") bytes," \
    "large $(stat -c %s "$large_index") bytes"

command_for() {  # SANDBOX
    local root="$1" home
    home="$root$(getent passwd "$(id -u)" | cut -d: -f6)"
    local data="$root/Library/Application Support/Quillmarsh"
    printf 'env QUILLMARSH_ROOT=%q HOME=%q %q --quiet install --plugins %q --auPath %q --vst2Path %q --skipUpdate --offlineMode' \
        "$root" "$home" "$data/Quillmarsh Installer.app/Contents/MacOS/Quillmarsh Installer" \
        "Reed Synth, Marsh Verb, Field Recordings" "$root/Library/Audio/Plug-Ins/Components" \
        "$root/Library/Audio/Plug-Ins/VST/Quillmarsh"
}
hyperfine -N --warmup 3 --runs "$runs" --export-json "$work/commands.json" \
    -n sample "$(command_for "$work/sample")" -n large "$(command_for "$work/large")"
jq -r '.results | "ratio of the medians (large / sample): \(.[1].median / .[0].median)"' "$work/commands.json"
