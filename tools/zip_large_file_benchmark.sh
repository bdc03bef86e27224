#!/usr/bin/env bash
# Times the install of a package holding one file of 2 GiB (about 1.6 GB packed, like a sample
# library's data) against `bsdtar -xf` of the same archive, twice: with the page cache full of other
# files, so that every page the write takes is one the kernel must first take back from them, and with
# it free. The installer's side ("zip_extraction_bench install") checks the archive's directory,
# unpacks the entry into a fresh staging folder beside the destination and swaps that into the
# destination's place, as the installation tasks do; bsdtar extracts the archive into the folder. Both
# read the same archive, cached, and write the same 2 GiB file; bsdtar also restores its modification
# time (one utimensat). Before every run, untimed: the destination emptied, then, for the full cache,
# the other files read again (one sparse file as large as the memory: its holes fill the cache without
# a disk read), then the package read, then `sync`. The sides run interleaved (tools/side_by_side.py:
# each round runs both once, in a rotating order), pinned to one core; printed are the medians of wall,
# user and system time and the round-by-round ratios of the installer's wall time to bsdtar's (min,
# median, max). Before the timed rounds each side runs once and the two files are compared: a
# difference ends the script with 1.
# Target: the median wall-time ratio at most 1.0 (within bsdtar's time) for both caches. The script
# ends with 1 when either misses it.
# LOAD=busy keeps every other allowed core busy, as a parallel build does (bench/busy_load.sh).
#
#   tools/zip_large_file_benchmark.sh [BUILD_DIR] [WORK_DIR]
#
# BUILD_DIR (default build-bench beside the repository) gets an optimised build with the benchmarks;
# WORK_DIR (default a fresh folder under ${TMPDIR:-/tmp}; put it on the file system to measure) holds
# the package (kept for the next run), the sparse file and the extracted trees (both removed at the
# end). In the environment: RUNS (default 5) rounds, CORE (default the last allowed one), TARGET
# (default 1.0), LOAD (quiet, the default, or busy), CACHES (default "full free"), and BASELINE, the
# bench program of another build, timed as one more side (not judged).
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$repo/../build-bench}"
work="${2:-$(mktemp -d "${TMPDIR:-/tmp}/qm-large-file-bench.XXXXXX")}"
runs="${RUNS:-5}"
target="${TARGET:-1.0}"
caches="${CACHES:-full free}"
# shellcheck source=bench/cpu_affinity.sh
. "$repo/bench/cpu_affinity.sh"
# shellcheck source=bench/busy_load.sh
. "$repo/bench/busy_load.sh"
core="${CORE:-$(allowed_cores | tail -n 1)}"
check_allowed_core "$core"
load="${LOAD:-quiet}"
check_load "$core"
mkdir -p "$work"

for tool in bsdtar python3 taskset cmake ninja; do
    command -v "$tool" >/dev/null || { echo "missing $tool (see scripts/packages.txt)" >&2; exit 1; }
done

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BENCH=ON -DQM_TESTS=OFF >/dev/null
cmake --build "$build" --target zip_extraction_bench -j4 >/dev/null
bench="$build/bench/zip_extraction_bench"
echo "file system of $work: $(df -T "$work" | awk 'NR == 2 { print $2 }')"

zip="$work/large-file.zip"
out="$work/out"
filler="$work/filler"
load_pids=()
rounds_pid=""
cleanup() {
    local pid
    for pid in $rounds_pid "${load_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$out" "$out-check" "$filler"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The package: one entry "samples/library.bin" of 2 GiB, mode 0644, deflated. Each MiB is three
# quarters incompressible bytes and a quarter text, so that it packs to about 1.6 GB. Written here:
# 32 such MiB are deflated once, each ending on a full flush (no reference reaches back into the one
# before), and repeated in turn up to 2 GiB, which deflating all of it would take minutes for.
if [[ ! -f "$zip" ]]; then
    python3 - "$zip.part" <<'PY'
import random, struct, sys, zlib
size, chunk, distinct = 2 << 30, 1 << 20, 32
source = random.Random(0x5eed)
text = b"".join(b'<zone key="%d" root="%d"/>\n' % (i % 128, i % 61) for i in range(12000))[: chunk // 4]
pieces = []
for _ in range(distinct):
    data = source.randbytes(chunk - len(text)) + text
    deflater = zlib.compressobj(6, zlib.DEFLATED, -15)
    pieces.append((data, deflater.compress(data) + deflater.flush(zlib.Z_FULL_FLUSH)))
last = zlib.compressobj(6, zlib.DEFLATED, -15).flush()  # the final, empty block
crc, packed = 0, len(last)
for i in range(size // chunk):
    crc = zlib.crc32(pieces[i % distinct][0], crc)
    packed += len(pieces[i % distinct][1])
name, date = b"samples/library.bin", (2024 - 1980) << 9 | 1 << 5 | 1
with open(sys.argv[1], "wb") as out:
    out.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, date, crc, packed, size, len(name), 0) + name)
    for i in range(size // chunk):
        out.write(pieces[i % distinct][1])
    out.write(last)
    directory = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 3 << 8 | 20, 20, 0, 8, 0, date, crc, packed,
                            size, len(name), 0, 0, 0, 0, 0o100644 << 16, 0) + name
    out.write(directory)
    out.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(directory), 30 + len(name) + packed, 0))
PY
    mv "$zip.part" "$zip"
fi
echo "package: $(unzip -Zt "$zip" | awk '{ printf "%d entry, %d MiB unpacked", $1, $3 / 1048576 }'), $(du -m "$zip" | cut -f1) MiB packed"

sides=("quillmarsh=$(printf '%q install %q "" %q' "$bench" "$zip" "$out")")
if [[ -n "${BASELINE:-}" ]]; then
    sides+=("baseline=$(printf '%q install %q "" %q' "$BASELINE" "$zip" "$out")")
fi
sides+=("bsdtar=$(printf 'bsdtar -xf %q -C %q' "$zip" "$out")")

# The untimed preparation of a run with the cache CACHE.
prepare_command() {  # CACHE
    local command
    command="$(printf 'rm -rf %q && mkdir -p %q' "$out" "$out")"
    if [[ "$1" == full ]]; then
        command+="$(printf ' && cat %q >/dev/null' "$filler")"
    fi
    printf '%s && cat %q >/dev/null && sync' "$command" "$zip"
}

# Each side once; the file each wrote must equal bsdtar's, byte for byte, with the same mode.
compare_outputs() {
    local side name command
    rm -rf "$out-check"
    mkdir -p "$out-check"
    for side in "${sides[@]}"; do
        name=${side%%=*}
        command=${side#*=}
        rm -rf "$out" && mkdir -p "$out"
        sh -c "$command"
        mv "$out" "$out-check/$name"
    done
    for side in "${sides[@]}"; do
        name=${side%%=*}
        [[ "$name" == bsdtar ]] && continue
        if ! cmp "$out-check/bsdtar/samples/library.bin" "$out-check/$name/samples/library.bin" ||
            [[ "$(stat -c %a "$out-check/bsdtar/samples/library.bin")" != \
                "$(stat -c %a "$out-check/$name/samples/library.bin")" ]]; then
            echo "$name's file differs from bsdtar's" >&2
            exit 1
        fi
    done
    echo "outputs: every side's file and mode equal bsdtar's"
    rm -rf "$out-check"
}

if [[ "$load" == busy ]]; then
    start_busy_load "$core"
else
    echo "load: quiet (nothing started beside the runs)"
fi
compare_outputs

missed=0
for cache in $caches; do
    rm -f "$filler"
    if [[ "$cache" == full ]]; then
        # As large as the memory: read whole, it leaves the cache full of it whatever else runs.
        truncate -s "$(($(awk '/^MemTotal:/ { print $2 }' /proc/meminfo) * 1024))" "$filler"
    elif [[ "$cache" != free ]]; then
        echo "CACHES holds full and free, not '$cache'" >&2
        exit 2
    fi
    echo
    echo "== the cache $cache; load average $(cut -d' ' -f1-3 /proc/loadavg)"
    # In the background: bash runs a trap only once the command in the foreground has ended.
    python3 "$repo/tools/side_by_side.py" --rounds "$runs" --core "$core" \
        --json "$work/$cache.json" --prepare "$(prepare_command "$cache")" "${sides[@]}" &
    rounds_pid=$!
    wait "$rounds_pid"
    rounds_pid=""
    echo "memory after the rounds: $(free -m | awk '/^Mem:/ { print $4 " MiB free, " $6 " MiB cache" }')"
    if ! python3 - "$work/$cache.json" "$target" "the cache $cache" <<'PY'; then
import json, statistics, sys
runs = {side["name"]: [run["wall"] for run in side["runs"]] for side in json.load(open(sys.argv[1]))["sides"]}
ratios = sorted(a / b for a, b in zip(runs["quillmarsh"], runs["bsdtar"]))
median = statistics.median(ratios)
verdict = "met" if median <= float(sys.argv[2]) else "MISSED"
print(f"{sys.argv[3]}: install / bsdtar wall ratio min {ratios[0]:.3f}  median {median:.3f}  "
      f"max {ratios[-1]:.3f}; target {sys.argv[2]}: {verdict}")
sys.exit(0 if verdict == "met" else 1)
PY
        missed=1
    fi
done
exit "$missed"
