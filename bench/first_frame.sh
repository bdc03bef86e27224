#!/usr/bin/env bash
# Exec to the first drawn frame: the installer's window on the cached sample catalogue against a bare
# SDL window of the same size, on a private Xvfb. bench/window_probe starts each program and sees its
# first frame from outside (the first rows of the window that are not black). The sides take turns,
# run after run; each run's ratio installer / bare is reported as min, median and max.
#
#   bench/first_frame.sh [BUILD_DIR]
#
# BUILD_DIR (default build-bench beside the repository) gets an optimised build of the installer and
# the two helpers. RUNS (default 15) pairs after one warm-up pair; the measured programs run pinned
# to core CORE (default 2). BASELINE_BUNDLE names another installer bundle (an older build, say) to
# take a turn in every run too; the installer against it is then reported as well.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$repo/../build-bench}"
runs="${RUNS:-15}"
core="${CORE:-2}"
# shellcheck source=bench/installer_sandbox.sh
. "$repo/bench/installer_sandbox.sh"

start_window_bench quillmarsh_installer_bundle window_probe bare_sdl_window

first_frame() {  # SIDE-INDEX
    run_side "$1" first-frame | awk '/^first-frame/ { print $2 }'
}

for run in $(seq 0 "$runs"); do
    line=""
    for i in "${!sides[@]}"; do
        # Turns rotate, so that no side always runs first.
        j=$(( (i + run) % ${#sides[@]} ))
        times[$j]="$(first_frame "$j")"
    done
    [ "$run" -eq 0 ] && continue  # warm-up
    for i in "${!sides[@]}"; do
        line+="${sides[$i]} ${times[$i]} ms  "
        echo "${times[$i]}" >>"$work/${sides[$i]}.ms"
        [ "$i" -gt 0 ] && awk -v a="${times[$i]}" -v b="${times[0]}" 'BEGIN { print a / b }' >>"$work/${sides[$i]}.ratio"
    done
    [ "${#sides[@]}" -gt 2 ] && awk -v a="${times[1]}" -v b="${times[2]}" 'BEGIN { print a / b }' >>"$work/against-baseline.ratio"
    echo "run $run: $line"
done
for i in "${!sides[@]}"; do
    printf '%-9s ms:    ' "${sides[$i]}"; summarise <"$work/${sides[$i]}.ms"
done
for i in "${!sides[@]}"; do
    [ "$i" -gt 0 ] || continue
    printf '%-9s / bare: ' "${sides[$i]}"; summarise <"$work/${sides[$i]}.ratio"
done
if [ -s "$work/against-baseline.ratio" ]; then
    printf 'installer / baseline: '; summarise <"$work/against-baseline.ratio"
fi
