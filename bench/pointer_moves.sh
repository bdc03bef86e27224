#!/usr/bin/env bash
# What pointer moves over a toolkit window cost the window, on a private Xvfb: MOVES XTest moves
# (default 3000), INTERVAL_US microseconds apart (default 1000), over an 800 x 500 window of forty
# panels (bench/pointer_load, moves by bench/pointer_mover). Every side runs the same window and the
# same moves and measures its own CPU time (getrusage) from the first move until the UI has the last;
# only the way the window takes the X server's messages differs:
#   off         none at all (SDL_SYSWMEVENT off): the reference, as the window took its events before
#               it listened to the server's news of its frame
#   filtered    the product: only the messages that are news of the window's place reach SDL's queue
#   unfiltered  every message queued as an SDL event (the filter removed): shown, not judged
# The sides take turns PAIRS times (default 7, at least 5 for a median), the order rotating; then
# min / median / max of the per-pair ratios to the reference. Fails (exit 1) when the median ratio
# filtered / off is above LIMIT (default 1.1).
#
#   bench/pointer_moves.sh [BUILD_DIR]
#
# BUILD_DIR (default build-bench beside the repository) gets an optimised build. The window runs pinned
# to core CORE (default 2); the X server and the mover keep to the other cores the script may use.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$repo/../build-bench}"
moves="${MOVES:-3000}"
interval="${INTERVAL_US:-1000}"
pairs="${PAIRS:-7}"
core="${CORE:-2}"
limit="${LIMIT:-1.1}"
if ((pairs < 5)); then
    echo "at least 5 pairs are needed for a median (PAIRS=$pairs)" >&2
    exit 2
fi
# shellcheck source=bench/installer_sandbox.sh
. "$repo/bench/installer_sandbox.sh"

build_window_bench pointer_load pointer_mover
work="$(mktemp -d)"
XVFB_PID=""
trap '[ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null; rm -rf "$work"' EXIT
start_private_xvfb
export SDL_VIDEODRIVER=x11
check_allowed_core "$core" || exit 2
others="$(other_cores "$core")"
if [ -z "$others" ]; then
    echo "one allowed core only: nothing left for the X server and the mover" >&2
    exit 2
fi
taskset -pc "$others" "$XVFB_PID" >/dev/null

sides=(off filtered unfiltered)
echo "== $moves pointer moves ${interval} us apart over the window: its CPU time, $pairs turns per side"
for pair in $(seq 1 "$pairs"); do
    for i in "${!sides[@]}"; do
        side="${sides[$(( (i + pair) % ${#sides[@]} ))]}"
        read -r _ cpu _ wall < <(taskset -c "$core" "$build/bench/pointer_load" "$side" "$moves" "$interval" -- \
            taskset -c "$others" "$build/bench/pointer_mover")
        printf 'pair %d %-10s CPU %.4f s over %.2f s\n' "$pair" "$side" "$cpu" "$wall"
        echo "$cpu" >>"$work/$side.cpu"
    done
done
for side in "${sides[@]}"; do
    printf '%-10s CPU s:             ' "$side"; summarise <"$work/$side.cpu"
done
for side in filtered unfiltered; do
    paste "$work/$side.cpu" "$work/off.cpu" | awk '$2 > 0 { print $1 / $2 }' >"$work/$side.ratio"
    printf '%-10s / off, per pair:  ' "$side"; summarise <"$work/$side.ratio"
done
median="$(sort -g "$work/filtered.ratio" | awk '{ v[NR] = $1 } END { if (NR == 0) { print "none"; exit }
    print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')"
if [ "$median" = none ] || awk -v m="$median" -v l="$limit" 'BEGIN { exit !(m > l) }'; then
    echo "FAIL: the filtered window's median CPU ratio to the reference is $median, above $limit"
    exit 1
fi
echo "PASS: the filtered window's median CPU ratio to the reference is $median (limit $limit)"
