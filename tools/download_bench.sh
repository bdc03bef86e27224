#!/usr/bin/env bash
# Download benchmark: a DownloadTask into the download cache (through the online data loader, the way
# the installer fetches a package) against `curl -o`, both fetching one large file from a real static
# server (nginx) on 127.0.0.1. Rounds alternate which of the two goes first; every run is timed by
# hyperfine and its peak memory (maximum resident set size) is taken by GNU time. Each downloaded file
# is compared with the served one. Both downloads run pinned to one core (--core, default the last
# one this script may use); nginx and hyperfine keep to the other cores it may use (its affinity, as
# the caller set it: cores given to other work stay untouched). Prints the medians, the ratios of the two times
# round by round (min, median, max) and the peak memory.
#
#   tools/download_bench.sh [--size-mib N] [--rounds N] [--core C] [--build-dir DIR]
#
# Defaults: a 1024 MiB file, 15 rounds, the release build in build/download-bench (made here with
# tools/download_cli, without sanitizers). Targets: the median of the ratios at most 1.10 (min and max
# show the spread and are not judged), peak memory under 64 MiB in every run. Exit code 1 when a
# download differs from the served file or a target is missed (after the report).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/cpu_affinity.sh
. "$root/bench/cpu_affinity.sh"
size_mib=1024
rounds=15
core=$(allowed_cores | tail -n 1)
build="$root/build/download-bench"
while [[ $# -gt 0 ]]; do
    case "$1" in
        --size-mib) size_mib=$2; shift 2 ;;
        --rounds) rounds=$2; shift 2 ;;
        --core) core=$2; shift 2 ;;
        --build-dir) build=$2; shift 2 ;;
        *) echo "usage: $0 [--size-mib N] [--rounds N] [--core C] [--build-dir DIR]" >&2; exit 2 ;;
    esac
done
if (( rounds < 5 )); then
    echo "at least 5 rounds are needed for a median" >&2
    exit 2
fi
for tool in hyperfine curl /usr/bin/time /usr/sbin/nginx cmake ninja taskset; do
    if ! command -v "$tool" >/dev/null; then
        echo "missing $tool (scripts/ensure-packages installs the packages of scripts/packages.txt)" >&2
        exit 1
    fi
done
# hyperfine runs the commands without a shell, split at blanks.
if [[ "$build" == *" "* ]]; then
    echo "the build folder must not contain blanks: $build" >&2
    exit 2
fi

check_allowed_core "$core" || exit 2
others="$(other_cores "$core")"
if [[ -z "$others" ]]; then
    echo "one allowed core only: nothing left for nginx beside the pinned downloads" >&2
    exit 2
fi

echo "Building qm_download (release, no sanitizers) in $build"
cmake -S "$root/tools/download_cli" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target qm_download >/dev/null
cli="$build/qm_download"

work=$(mktemp -d /tmp/qm-download-bench.XXXXXX)
nginx_pid=""
cleanup() {
    if [[ -n "$nginx_pid" ]]; then
        kill "$nginx_pid" 2>/dev/null || true
        wait "$nginx_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/www" "$work/nginx" "$work/out" "$work/root"

echo "Writing a ${size_mib} MiB file of random bytes"
dd if=/dev/urandom of="$work/www/big.bin" bs=1M count="$size_mib" status=none

# nginx in the foreground as one process; a port taken meanwhile makes it exit, and another is tried.
start_nginx() {
    local port=$1
    cat >"$work/nginx/nginx.conf" <<EOF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log info;
events { worker_connections 64; }
http {
    access_log off;
    client_body_temp_path $work/nginx/tmp_body;
    proxy_temp_path $work/nginx/tmp_proxy;
    fastcgi_temp_path $work/nginx/tmp_fastcgi;
    uwsgi_temp_path $work/nginx/tmp_uwsgi;
    scgi_temp_path $work/nginx/tmp_scgi;
    default_type application/octet-stream;
    sendfile on;
    tcp_nopush on;
    server {
        listen 127.0.0.1:$port;
        root $work/www;
    }
}
EOF
    rm -f "$work/nginx/nginx.pid"
    taskset -c "$others" /usr/sbin/nginx -p "$work/nginx/" -e "$work/nginx/error.log" -c "$work/nginx/nginx.conf" \
        >"$work/nginx/out.log" 2>&1 &
    nginx_pid=$!
    for _ in $(seq 200); do
        if ! kill -0 "$nginx_pid" 2>/dev/null; then
            wait "$nginx_pid" 2>/dev/null || true
            nginx_pid=""
            return 1
        fi
        if [[ "$(cat "$work/nginx/nginx.pid" 2>/dev/null)" == "$nginx_pid" ]] &&
            curl -sf -o /dev/null -r 0-0 "http://127.0.0.1:$port/big.bin"; then
            return 0
        fi
        sleep 0.05
    done
    return 1
}
port=""
for _ in $(seq 10); do
    candidate=$((20000 + RANDOM % 40000))
    if start_nginx "$candidate"; then
        port=$candidate
        break
    fi
done
if [[ -z "$port" ]]; then
    echo "nginx did not start:" >&2
    cat "$work/nginx/error.log" "$work/nginx/out.log" >&2 || true
    exit 1
fi
base="http://127.0.0.1:$port/"
echo "nginx serves $work/www on port $port"

# The server reads from memory in every run, the first one included.
cat "$work/www/big.bin" >/dev/null

export QUILLMARSH_ROOT="$work/root"  # the command's log file goes there
qm_command="$cli $base big.bin $work/out/cache big.bin"
qm_output="$work/out/cache/big.bin"
curl_command="curl -sS --fail -o $work/out/curl.bin ${base}big.bin"
curl_output="$work/out/curl.bin"
# Every run starts from an empty cache and with nothing left to write back from the run before.
prepare="rm -rf $work/out/cache $work/out/curl.bin && sync"

results="$work/results.txt"
: >"$results"
# run_one NAME COMMAND OUTPUT: one timed run; appends "NAME seconds peak-KiB" to the results.
run_one() {
    local name=$1 command=$2 output=$3
    taskset -c "$others" hyperfine -N --runs 1 --style none --prepare "$prepare" --export-csv "$work/run.csv" \
        "taskset -c $core /usr/bin/time -f %M -o $work/mem.txt $command" >/dev/null
    if ! cmp -s "$output" "$work/www/big.bin"; then
        echo "$name: the downloaded file differs from the served one" >&2
        exit 1
    fi
    local seconds peak
    seconds=$(awk -F, 'NR == 2 { print $2 }' "$work/run.csv")
    peak=$(tail -n 1 "$work/mem.txt")
    echo "$name $seconds $peak" >>"$results"
    printf '  %-12s %8.3f s  %7.1f MiB\n' "$name" "$seconds" "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')"
}

echo "Warm-up (not counted)"
eval "$prepare"
taskset -c "$core" "$cli" "$base" big.bin "$work/out/cache" big.bin >/dev/null
taskset -c "$core" curl -sS --fail -o "$curl_output" "${base}big.bin"

for round in $(seq "$rounds"); do
    echo "Round $round/$rounds"
    if (( round % 2 == 1 )); then
        run_one DownloadTask "$qm_command" "$qm_output"
        run_one curl "$curl_command" "$curl_output"
    else
        run_one curl "$curl_command" "$curl_output"
        run_one DownloadTask "$qm_command" "$qm_output"
    fi
done

# median NAME COLUMN: the median of one column (2 seconds, 3 peak KiB) of NAME's runs.
median() {
    awk -v name="$1" -v column="$2" '$1 == name { print $column }' "$results" | sort -g |
        awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
maximum() {
    awk -v name="$1" -v column="$2" '$1 == name && $column > m { m = $column } END { print m }' "$results"
}

qm_time=$(median DownloadTask 2)
curl_time=$(median curl 2)
qm_peak=$(maximum DownloadTask 3)
curl_peak=$(maximum curl 3)
# The round-by-round ratios: the n-th run of each side belongs to the n-th round.
ratios=$(paste <(awk '$1 == "DownloadTask" { print $2 }' "$results") <(awk '$1 == "curl" { print $2 }' "$results") |
    awk '{ print $1 / $2 }' | sort -g | tr '\n' ' ')
echo
echo "File: ${size_mib} MiB from nginx on 127.0.0.1, $rounds alternating rounds, both pinned to core $core"
awk -v qt="$qm_time" -v ct="$curl_time" -v qp="$qm_peak" -v cp="$curl_peak" \
    -v qpm="$(median DownloadTask 3)" -v cpm="$(median curl 3)" -v ratios="$ratios" 'BEGIN {
    printf "  %-12s median %7.3f s  (%7.1f MiB/s)  peak memory median %6.1f MiB, max %6.1f MiB\n",
        "DownloadTask", qt, '"$size_mib"' / qt, qpm / 1024, qp / 1024
    printf "  %-12s median %7.3f s  (%7.1f MiB/s)  peak memory median %6.1f MiB, max %6.1f MiB\n",
        "curl -o", ct, '"$size_mib"' / ct, cpm / 1024, cp / 1024
    n = split(ratios, r, " ")
    ratio = n % 2 ? r[(n + 1) / 2] : (r[n / 2] + r[n / 2 + 1]) / 2
    printf "  DownloadTask / curl, round by round: min %.3f  median %.3f  max %.3f (target: median at most 1.10) %s\n",
        r[1], ratio, r[n], ratio <= 1.10 ? "met" : "MISSED"
    printf "  DownloadTask peak memory %.1f MiB (target: under 64 MiB) %s\n", qp / 1024, qp < 64 * 1024 ? "met" : "MISSED"
    exit !(ratio <= 1.10 && qp < 64 * 1024)
}' || { echo "a target was missed" >&2; exit 1; }
