#!/usr/bin/env bash
# An unattended install on the cached sample catalogue, run as root, once on a clean data folder and
# once after another account (uid 65534) planted a chain of nested folders in it: the wall time and
# peak memory of each, for comparison by eye. The two runs should lie within a second or two.
#
#   bench/planted_chain.sh BUNDLE [DEPTH]
#
# BUNDLE is an installer bundle ("Quillmarsh Installer.app"); DEPTH (default 15000) the chain's depth.
# Each run gets a sandbox root of its own, removed at the end.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bundle="$1"
depth="${2:-15000}"
program="$bundle/Contents/MacOS/Quillmarsh Installer"
[ -x "$program" ] || { echo "no installer at $program" >&2; exit 1; }
[ "$(id -u)" = 0 ] || { echo "needs root: the chain is given to uid 65534" >&2; exit 1; }

work="$(mktemp -d)"
cleanup() {
    # A chain deeper than a path can name is taken apart from the bottom, one descriptor at a time.
    [ -d "$work" ] && python3 - "$work" <<'PY'
import os, stat, sys
def remove(parent_fd, name):
    if not stat.S_ISDIR(os.stat(name, dir_fd=parent_fd, follow_symlinks=False).st_mode):
        os.unlink(name, dir_fd=parent_fd)
        return
    fd = os.open(name, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW, dir_fd=parent_fd)
    stack = [(parent_fd, name, fd)]
    while stack:
        parent, entry, here = stack[-1]
        child = None
        for item in os.scandir(here):
            if item.is_dir(follow_symlinks=False):
                child = item.name
                break
            os.unlink(item.name, dir_fd=here)
        if child is None:
            os.close(here)
            stack.pop()
            os.rmdir(entry, dir_fd=parent)
        else:
            stack.append((here, child, os.open(child, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW, dir_fd=here)))
top = os.open(sys.argv[1], os.O_RDONLY | os.O_DIRECTORY)
for name in os.listdir(top):
    remove(top, name)
os.close(top)
os.rmdir(sys.argv[1])
PY
}
trap cleanup EXIT INT TERM

"$repo/tools/make-sample-catalogue" "$work/catalogue" >/dev/null

run() {  # NAME PLANT(0|1)
    local root="$work/$1"
    local data="$root/Library/Application Support/Quillmarsh"
    mkdir -p "$root/tmp" "$data/cache" "$root/home" && chmod 1777 "$root/tmp"
    cp "$work"/catalogue/files/releases/* "$data/cache/"
    if [ "$2" = 1 ]; then
        python3 - "$data" "$depth" <<'PY'
import os, stat, sys
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_DIRECTORY)
for _ in range(int(sys.argv[2])):
    os.mkdir("d", 0o700, dir_fd=fd)
    child = os.open("d", os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW, dir_fd=fd)
    os.fchown(child, 65534, 65534)
    os.close(fd)
    fd = child
os.close(fd)
PY
    fi
    local started ended status=0
    started=$(date +%s.%N)
    QUILLMARSH_ROOT=$root HOME=$root/home /usr/bin/time -f "%M" -o "$work/$1.rss" \
        "$program" --skipUpdate --offlineMode --quiet install --plugins "Reed Synth" \
        >"$work/$1.out" 2>&1 || status=$?
    ended=$(date +%s.%N)
    printf '%-28s %6.2f s %8d KB peak, exit code %d\n' "$1" "$(echo "$ended - $started" | bc)" \
        "$(tail -1 "$work/$1.rss")" "$status"
    # Warnings, shortened: a path down a chain is long.
    grep -i "warning" "$work/$1.out" | cut -c1-150 | head -3 || true
}

run clean 0
run "chain of $depth folders" 1
