#!/usr/bin/env bash
# Times reading the catalogue, three ways, on a Release build:
#   1. in process (bench/release_index_bench): the release index reader on a catalogue of 200
#      releases x 40 products (2.5 MB), interleaved read by read with a plain simdjson On Demand
#      reader that builds the same records and with Python's json.loads of the same file, in CPU time
#      per read: medians and the round-by-round ratios (min, median, max); then the growth of peak
#      resident memory as a multiple of the file's size. Target: at most 1.2 x the reference.
#   2. the first read of a process against the warm reads after it, in fresh processes one after the
#      other: the ratio per process (min, median, max). Target: at most 2.
#   3. whole commands (tools/side_by_side.py, interleaved): an unattended offline install
#      ("--skipUpdate --offlineMode") of the sample plug-ins against the sample catalogue, and against
#      a large one (the sample's releases and the 200 x 40 releases below them).
#
#   tools/catalogue_benchmark.sh [BUILD_DIR] [WORK_DIR]
#
# BUILD_DIR (default build-bench beside the repository) gets an optimised build with the benchmarks;
# WORK_DIR (default a fresh folder under ${TMPDIR:-/tmp}) holds the two sandboxes. RUNS (default 20)
# rounds. Everything runs on one core, CORE (default the last one), so that all sides meet the same
# machine. BASELINE, the release_index_bench of another build, joins the first reads of 2, process by
# process in turn with this build's.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$repo/../build-bench}"
work="${2:-$(mktemp -d "${TMPDIR:-/tmp}/qm-catalogue-bench.XXXXXX")}"
runs="${RUNS:-20}"
core="${CORE:-$(($(nproc) - 1))}"
mkdir -p "$work"

for tool in jq python3 taskset cmake ninja; do
    command -v "$tool" >/dev/null || { echo "missing $tool (see scripts/packages.txt)" >&2; exit 1; }
done

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BENCH=ON -DQM_TESTS=OFF >/dev/null
cmake --build "$build" --target release_index_bench quillmarsh_installer_bundle -j4 >/dev/null
bench="$build/bench/release_index_bench"

echo "== In process (CPU time per read, core $core)"
taskset -c "$core" "$bench" --side-by-side="$runs"
taskset -c "$core" "$bench" --benchmark_filter='ReadReleaseIndex|PythonJsonLoads' \
    --benchmark_out="$work/in-process.json" --benchmark_out_format=json >/dev/null
jq -r '[.benchmarks[]] as $b
    | ($b[] | select(.run_name | startswith("BM_ReadReleaseIndex"))) as $reader
    | ($b[] | select(.run_name | startswith("BM_PythonJsonLoads"))) as $python
    | "peak memory growth: reader \($reader.peak_x_file) x the file, json.loads \($python.peak_x_file) x"' \
    "$work/in-process.json"

echo "== First read of a process against the warm reads after it (CPU time, $runs processes each)"
programs=("$bench")
[[ -n "${BASELINE:-}" ]] && programs+=("$BASELINE")
# With a baseline, which of the two goes first alternates from process pair to process pair.
for round in $(seq "$runs"); do
    for turn in "${!programs[@]}"; do
        side=$(((turn + round) % ${#programs[@]}))
        echo "$side $(taskset -c "$core" "${programs[$side]}" --first-read=10)"
    done
done >"$work/first-reads.txt"
python3 - "$work/first-reads.txt" "${programs[@]}" <<'EOF'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1])]  # side "first" ms "warm" ms ["first-faults" count]
for side, program in enumerate(sys.argv[2:]):
    firsts = [float(row[2]) for row in rows if int(row[0]) == side]
    warms = [float(row[4]) for row in rows if int(row[0]) == side]
    ratios = [first / warm for first, warm in zip(firsts, warms)]
    faults = [int(row[6]) for row in rows if int(row[0]) == side and len(row) > 6]
    print(f"  {program}: first {statistics.median(firsts):.2f} ms, warm {statistics.median(warms):.2f} ms,"
          f" first / warm: min {min(ratios):.2f}  median {statistics.median(ratios):.2f}  max {max(ratios):.2f}"
          + (f"; page faults of the first read {statistics.median(faults):.0f}" if faults else ""))
if len(sys.argv) == 4:  # this build's first read over the baseline's, pair by pair
    pairs = [sorted(rows[i:i + 2]) for i in range(0, len(rows), 2)]
    ratios = [float(a[2]) / float(b[2]) for a, b in pairs]
    print(f"  first read, this build / baseline: min {min(ratios):.2f}  median {statistics.median(ratios):.2f}"
          f"  max {max(ratios):.2f}")
EOF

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
python3 "$repo/tools/side_by_side.py" --rounds "$runs" --warmup 3 --core "$core" --json "$work/commands.json" \
    "large=$(command_for "$work/large")" "sample=$(command_for "$work/sample")"
