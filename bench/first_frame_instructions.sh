#!/usr/bin/env bash
# Instructions from exec to the first frame handed to the window (the first SDL_UpdateWindowSurface
# or SDL_UpdateWindowSurfaceRects), counted by callgrind: the installer on the cached sample catalogue
# and the bare SDL window, on a private Xvfb, with the dynamic loader's share (ld-linux) shown apart.
# Reported, not asserted; unlike the times of bench/first_frame.sh it does not depend on the load.
#
#   bench/first_frame_instructions.sh [BUILD_DIR]
#
# BUILD_DIR as for bench/first_frame.sh; BASELINE_BUNDLE adds another installer bundle. TOP (default
# 0) lists that many of each side's costliest functions (inclusive) too; KEEP names a folder that
# gets each side's callgrind file up to the first frame.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$repo/../build-bench}"
core="${CORE:-2}"
top="${TOP:-0}"
# shellcheck source=bench/installer_sandbox.sh
. "$repo/bench/installer_sandbox.sh"

start_window_bench quillmarsh_installer_bundle window_probe bare_sdl_window
command -v valgrind >/dev/null || { echo "missing valgrind (see scripts/packages.txt)" >&2; exit 1; }

for i in "${!sides[@]}"; do
    # A first run writes what a first run writes (the affiliate file); the counted one starts as
    # every later start does.
    run_side "$i" first-frame >/dev/null
    out="$work/${sides[$i]}.callgrind"
    # Each entry into a presenting function dumps the counts so far: the first dump ends at the first
    # frame. The probe then closes the window as usual.
    wrapper="$work/${sides[$i]}-under-callgrind"
    printf '#!/bin/sh\nexec valgrind --tool=callgrind --callgrind-out-file=%q --dump-before=%q %q "$@"\n' \
        "$out" 'SDL_UpdateWindowSurface*' "${programs[$i]}" >"$wrapper"
    chmod +x "$wrapper"
    program="${programs[$i]}"
    programs[i]="$wrapper"
    run_side "$i" first-frame >/dev/null 2>&1 || true
    programs[i]="$program"
    first="$out.1"  # the first dump; "$out" alone holds what followed it
    [ -s "$first" ] || { echo "${sides[$i]}: no frame under callgrind" >&2; continue; }
    [ -n "${KEEP:-}" ] && cp "$first" "$KEEP/${sides[$i]}.callgrind"
    callgrind_annotate --inclusive=yes "$first" >"$work/${sides[$i]}.txt"
    total="$(awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1; exit }' "$work/${sides[$i]}.txt")"
    loader="$(callgrind_annotate --inclusive=no "$first" |
        awk '/ld-linux/ { gsub(",", "", $1); s += $1 } END { print s + 0 }')"
    awk -v n="${sides[$i]}" -v t="$total" -v l="$loader" \
        'BEGIN { printf "%-9s %6.1f M instructions to the first frame, %5.1f M of them in the loader\n", n, t / 1e6, l / 1e6 }'
    if [ "$top" -gt 0 ]; then
        awk '/^-+$/ { n++ } n >= 3' "$work/${sides[$i]}.txt" | grep -v '^-' | head -n "$top"
    fi
done
