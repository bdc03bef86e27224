#!/usr/bin/env bash
# What a window costs, on a private Xvfb. Reported, not asserted.
#   1. The toolkit alone: an idle window over SECONDS_PER_RUN s (CPU time by getrusage, expected well
#      under 1 %) and a window with one ticking component (frames per second, expected about 60).
#   2. The installer's own window on the cached sample catalogue with the product list shown and
#      nothing happening, against a bare SDL window, IDLE_SECONDS s each (default 20), the two taking
#      turns PAIRS times (default 7, at least 5 for a median): CPU share of all threads and context
#      switches per second (all threads, and the thread that switches most), counting every thread
#      that ran in the window, short-lived ones too (bench/window_probe); then min / median / max of
#      the per-pair ratios, installer / bare, of the CPU share and of the switches; then, per side,
#      each thread's wake-ups (voluntary switches) and preemptions per second and CPU share, the mean
#      over all pairs, so that a thread waking more often than its timers stands out ("ended@-":
#      threads that ended within the window).
#
#   bench/window_load.sh [BUILD_DIR]
#
# BUILD_DIR (default build-bench beside the repository) gets an optimised build. The measured
# programs run pinned to core CORE (default 2). BASELINE_BUNDLE names another installer bundle (an
# older build, say) to take a turn in every pair too.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$repo/../build-bench}"
seconds="${SECONDS_PER_RUN:-10}"
idle_seconds="${IDLE_SECONDS:-20}"
pairs="${PAIRS:-7}"
core="${CORE:-2}"
if ((pairs < 5)); then
    echo "at least 5 pairs are needed for a median (PAIRS=$pairs)" >&2
    exit 2
fi
# shellcheck source=bench/installer_sandbox.sh
. "$repo/bench/installer_sandbox.sh"

start_window_bench window_load window_probe bare_sdl_window quillmarsh_installer_bundle

echo "== The toolkit's window"
taskset -c "$core" "$build/bench/window_load" idle "$seconds"
taskset -c "$core" "$build/bench/window_load" ticking "$seconds"

echo "== The installer's window, list shown, against a bare SDL window ($idle_seconds s each)"
idle_load() {  # SIDE-INDEX -> "CPU% SWITCHES/s THREAD THREAD-SWITCHES/s"; per-thread lines kept
    # Three seconds to settle: the catalogue loads and the list shows after the first frame.
    run_side "$1" idle 3 "$idle_seconds" | tee -a "$work/${sides[$1]}.threads" | awk '/^idle/ { print $2, $3, $4, $5 }'
}

for pair in $(seq 1 "$pairs"); do
    for i in "${!sides[@]}"; do
        j=$(( (i + pair) % ${#sides[@]} ))
        result[$j]="$(idle_load "$j")"
    done
    for i in "${!sides[@]}"; do
        read -r cpu switches thread thread_switches <<<"${result[$i]}"
        printf 'pair %d %-9s CPU %.3f %%, %.1f switches/s (most: %s, %.1f/s)\n' "$pair" "${sides[$i]}" \
            "$cpu" "$switches" "$thread" "$thread_switches"
        echo "$cpu" >>"$work/${sides[$i]}.cpu"
        echo "$switches" >>"$work/${sides[$i]}.switches"
    done
done
for i in "${!sides[@]}"; do
    printf '%-9s CPU %%:        ' "${sides[$i]}"; summarise <"$work/${sides[$i]}.cpu"
    printf '%-9s switches/s:   ' "${sides[$i]}"; summarise <"$work/${sides[$i]}.switches"
done
for i in "${!sides[@]}"; do
    [ "$i" -gt 0 ] || continue
    for what in cpu switches; do
        # A pair whose bare window measured nothing has no ratio; such pairs are counted instead.
        paste "$work/${sides[$i]}.$what" "$work/bare.$what" | awk '$2 > 0 { print $1 / $2 }' >"$work/${sides[$i]}.$what.ratio"
        printf '%-9s / bare, %-8s per pair: ' "${sides[$i]}" "$what"; summarise <"$work/${sides[$i]}.$what.ratio"
        zero="$(awk '$1 <= 0' "$work/bare.$what" | wc -l)"
        [ "$zero" -eq 0 ] || printf '%-9s           (%d pairs without a ratio: the bare window measured no %s)\n' "${sides[$i]}" "$zero" "$what"
    done
done
echo "== Per thread, mean over the pairs: wake-ups/s, preemptions/s, CPU %"
for i in "${!sides[@]}"; do
    awk -v side="${sides[$i]}" -v pairs="$pairs" '/^thread/ { n[$2]++; w[$2] += $3; p[$2] += $4; c[$2] += $5 }
        END { for (t in n) printf "%-9s %-20s %8.2f %8.2f %8.4f\n", side, t, w[t] / pairs, p[t] / pairs, c[t] / pairs }' \
        "$work/${sides[$i]}.threads" | sort -k3,3gr
done
