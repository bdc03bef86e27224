# Sourced by the window scripts (which set `repo`, `build` and `core`): helpers that build the
# programs, prepare what the installer's window needs to show the product list at once, start a
# private X server and run each side of a comparison under bench/window_probe.
#
#   start_window_bench TARGET...
#       build_window_bench, then a scratch folder in $work and prepare_window_sides; the X server
#       and the folder go when the script exits.
#   build_window_bench TARGET...
#       Configures an optimised build in $build and builds the targets.
#   prepare_window_sides
#       Starts the X server and sets the sides: "bare" (bench/bare_sdl_window), "installer" (the
#       bundle of $build) and, when BASELINE_BUNDLE names another bundle, "baseline".
#   run_side INDEX PROBE-ARGUMENT...
#       Runs window_probe with the arguments on that side's program, pinned to $core; the probe and
#       the X server keep to the other cores the script may use (its affinity, as the caller set it).
#
#   make_installer_sandbox BUNDLE ROOT
#       ROOT becomes a sandbox root (QUILLMARSH_ROOT) holding a copy of BUNDLE (with the premium
#       products' pictures) in ROOT/Installer, the sample catalogue in the download cache and a
#       configuration file, so the window opens on the cached product list without a first run.
#       Prints the installed program's path.
#   start_private_xvfb
#       Starts Xvfb with a black root on a free display, exports DISPLAY and sets XVFB_PID.

# shellcheck source=bench/cpu_affinity.sh
. "$(dirname "${BASH_SOURCE[0]}")/cpu_affinity.sh"

make_installer_sandbox() {  # BUNDLE ROOT
    local bundle="$1" root="$2" repo data
    repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
    mkdir -p "$root/tmp" "$root/home"
    chmod 0755 "$root"
    chmod 1777 "$root/tmp"
    data="$root/Library/Application Support/Quillmarsh"
    mkdir -p "$data/cache"
    "$repo/tools/make-sample-catalogue" "$root/catalogue" >/dev/null
    cp "$root"/catalogue/files/releases/* "$data/cache/"
    # An address nobody answers, should anything ask the server.
    printf 'http://127.0.0.1:9/\n' >"$data/server.txt"
    chmod 0644 "$data/server.txt"
    printf '{}' >"$data/quillMarsh.conf"
    rm -rf "$root/Installer"
    mkdir -p "$root/Installer"
    cp -a "$bundle" "$root/Installer/Quillmarsh Installer.app"
    cp "$root/catalogue/resources/"*_menu.png "$root/Installer/Quillmarsh Installer.app/Contents/Resources/"
    echo "$root/Installer/Quillmarsh Installer.app/Contents/MacOS/Quillmarsh Installer"
}

start_private_xvfb() {
    local displayfile
    displayfile="$(mktemp)"
    Xvfb -displayfd 3 -screen 0 1600x900x24 -br -nolisten tcp 3>"$displayfile" 2>/dev/null &
    XVFB_PID=$!
    for _ in $(seq 100); do
        [ -s "$displayfile" ] && break
        sleep 0.1
    done
    [ -s "$displayfile" ] || { echo "Xvfb did not start" >&2; return 1; }
    export DISPLAY=":$(head -n1 "$displayfile")"
    rm -f "$displayfile"
}

build_window_bench() {  # TARGET...
    for tool in Xvfb cmake ninja taskset; do
        command -v "$tool" >/dev/null || { echo "missing $tool (see scripts/packages.txt)" >&2; exit 1; }
    done
    cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BENCH=ON -DQM_TESTS=OFF >/dev/null
    cmake --build "$build" --target "$@" -j4 >/dev/null
}

start_window_bench() {  # TARGET...
    build_window_bench "$@"
    work="$(mktemp -d)"
    XVFB_PID=""
    trap '[ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null; rm -rf "$work"' EXIT
    prepare_window_sides
}

prepare_window_sides() {
    sides=(bare installer)
    programs=("$build/bench/bare_sdl_window"
        "$(make_installer_sandbox "$build/app/Quillmarsh Installer.app" "$work/installer")")
    roots=("" "$work/installer")
    if [ -n "${BASELINE_BUNDLE:-}" ]; then
        sides+=(baseline)
        programs+=("$(make_installer_sandbox "$BASELINE_BUNDLE" "$work/baseline")")
        roots+=("$work/baseline")
    fi
    start_private_xvfb
    export SDL_VIDEODRIVER=x11
    check_allowed_core "$core" || exit 2
    others="$(other_cores "$core")"
    if [ -z "$others" ]; then
        echo "one allowed core only: nothing left for the X server and the probe" >&2
        exit 2
    fi
    taskset -pc "$others" "$XVFB_PID" >/dev/null
}

run_side() {  # INDEX PROBE-ARGUMENT...
    local i="$1" environment=() flags=()
    shift
    if [ -n "${roots[$i]}" ]; then
        environment=("QUILLMARSH_ROOT=${roots[$i]}" "HOME=${roots[$i]}/home")
        flags=(--skipUpdate --offlineMode)
    fi
    # The probe hands its environment on: every side's timed chain is the same two execs, with no
    # env program in one of them.
    env "${environment[@]}" taskset -c "$others" "$build/bench/window_probe" "$@" -- \
        taskset -c "$core" "${programs[$i]}" "${flags[@]}"
}

# min, median and max of the numbers on standard input, one a line.
summarise() {
    sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) { print "no data"; exit }
        m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "min %.3f  median %.3f  max %.3f  (%d)\n", v[1], m, v[NR], NR }'
}
