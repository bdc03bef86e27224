#!/usr/bin/env bash
# What a window costs, on a private Xvfb: an idle window over 10 s (CPU time by getrusage, expected
# well under 1 %) and a window with one ticking component (frames per second, expected about 60).
# Reported, not asserted.
#
#   bench/window_load.sh [BUILD_DIR]
#
# BUILD_DIR (default build-bench beside the repository) gets an optimised build of bench/window_load.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$repo/../build-bench}"
seconds="${SECONDS_PER_RUN:-10}"

for tool in Xvfb cmake ninja; do
    command -v "$tool" >/dev/null || { echo "missing $tool (see scripts/packages.txt)" >&2; exit 1; }
done

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BENCH=ON -DQM_TESTS=OFF >/dev/null
cmake --build "$build" --target window_load -j4 >/dev/null

# Xvfb picks a free display and writes its number to the descriptor it is given.
displayfile="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$displayfile" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -f "$displayfile"' EXIT
for _ in $(seq 100); do
    [ -s "$displayfile" ] && break
    sleep 0.1
done
[ -s "$displayfile" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$displayfile")"
export SDL_VIDEODRIVER=x11

"$build/bench/window_load" idle "$seconds"
"$build/bench/window_load" ticking "$seconds"
