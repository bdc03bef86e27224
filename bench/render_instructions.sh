#!/usr/bin/env bash
# Instructions of one full repaint of the main window (bench/render_bench) under callgrind: the
# project's render pass and the plain Cairo replay, each counted only inside its own drawing
# function, at two repaint counts so that the first paint (layers made, glyphs rasterised) drops
# out of the difference. Reported, not asserted.
#
#   bench/render_instructions.sh RENDER_BENCH [BASELINE_RENDER_BENCH]
#
# A baseline render_bench (an older build, say) is counted the same way. Runs pinned to core CORE
# (default 7).
set -euo pipefail

core="${CORE:-7}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Instructions counted inside the functions matching $2 during a run of $1 with $3 repaints.
count() {
    local out="$work/callgrind.out"
    (cd "$work" && taskset -c "$core" valgrind --tool=callgrind --toggle-collect="$2" \
        --callgrind-out-file="$out" "$1" --pairs 1 --warmup 0 --repaints "$3" >/dev/null 2>&1)
    callgrind_annotate "$out" | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }'
}

per_repaint() {
    local few many
    few=$(count "$1" "$2" 10)
    many=$(count "$1" "$2" 60)
    echo $(((many - few) / 50))
}

report() {
    local project cairo
    project=$(per_repaint "$1" 'qm::UI::render(*')
    cairo=$(per_repaint "$1" 'qm::bench::CairoCallsReference::draw(*')
    awk -v n="$2" -v p="$project" -v c="$cairo" \
        'BEGIN { printf "%-9s project %9d  cairo %9d  instructions per repaint, ratio %.3f\n", n, p, c, p / c }'
}

report "$(realpath "$1")" "render"
if [[ $# -ge 2 ]]; then
    report "$(realpath "$2")" "baseline"
fi
