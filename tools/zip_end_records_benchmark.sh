#!/usr/bin/env bash
# Times opening a package whose last directory records' comments hold end records against opening the
# same package without them: packages of 10,000 and of 100,000 stored one-byte files (the larger one
# counted by a Zip64 end record), with 100 end records (one in each of the last 100 records' comments)
# and with 2,978 (the last record's comment full of them). Each names the directory's start and count
# and everything up to itself as its size, so that a reader that weighs it reads the directory before
# it finds that the records do not fill it. Both sides do what an install does before it unpacks: open
# the package (the directory is found and libzip reads it) and check it (every local header against
# its directory record, libzip's reading against the directory found); the work differs only in what
# the end records cost. The sides run interleaved (bench/zip_end_records_bench.cpp: each round opens
# each package once, in an alternating order, after an untimed round), pinned to one core; printed
# are the medians and the round-by-round ratios with / without (min, median, max).
# Target: the median ratio at most 1.5 for each of the four packages (time linear in the package's
# size whatever its comments hold). The script ends with 1 when any misses.
#
#   tools/zip_end_records_benchmark.sh [BUILD_DIR] [WORK_DIR]
#
# BUILD_DIR (default build-bench beside the repository) gets an optimised build with the benchmarks;
# WORK_DIR (default a fresh folder under ${TMPDIR:-/tmp}) holds the packages. In the environment: RUNS
# (default 15) rounds, CORE (default the last allowed one), TARGET (default 1.5).
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$repo/../build-bench}"
work="${2:-$(mktemp -d "${TMPDIR:-/tmp}/qm-end-records.XXXXXX")}"
runs="${RUNS:-15}"
target="${TARGET:-1.5}"
# shellcheck source=bench/cpu_affinity.sh
. "$repo/bench/cpu_affinity.sh"
core="${CORE:-$(allowed_cores | tail -n 1)}"
check_allowed_core "$core"
mkdir -p "$work"

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BENCH=ON -DQM_TESTS=OFF >/dev/null
cmake --build "$build" --target zip_end_records_bench -j4 >/dev/null
bench="$build/bench/zip_end_records_bench"

missed=0
echo "open + check, with end records / without; $runs rounds on core $core, target median <= $target"
for entries in 10000 100000; do
    plain="$work/plain-$entries.zip"
    [[ -f "$plain" ]] || "$bench" make "$plain" "$entries" 0
    for fakes in 100 2978; do
        faked="$work/$entries-entries-$fakes-end-records.zip"
        [[ -f "$faked" ]] || "$bench" make "$faked" "$entries" "$fakes"
        taskset -c "$core" "$bench" compare "$plain" "$faked" "$runs" "$target" || missed=1
    done
done
exit "$missed"
