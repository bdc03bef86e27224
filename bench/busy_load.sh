# Sourced by the benchmark scripts (after bench/cpu_affinity.sh): keeps every allowed core but the
# measured one busy, as a parallel build does: on each one a process that fills 256 MiB of fresh memory
# and frees it, over and over. On a virtual machine that hands free memory back to its host, memory
# that comes and goes like that leaves few free blocks that the host still backs, and the page cache's
# first touch of the others costs a fault in the host: the slow mode of large writes.
#
#   check_load CORE        ends the script (status 2) unless LOAD is quiet or busy, and busy has a core
#                          beside CORE to load
#   start_busy_load CORE   starts the load beside CORE, appending the process ids to load_pids; each
#                          process ends with the calling script (PR_SET_PDEATHSIG), even a killed one

check_load() {  # CORE
    if [[ "$load" != quiet && "$load" != busy ]]; then
        echo "LOAD is quiet or busy, not '$load'" >&2
        exit 2
    fi
    if [[ "$load" == busy && -z "$(other_cores "$1")" ]]; then
        echo "LOAD=busy needs an allowed core besides core $1" >&2
        exit 2
    fi
}

start_busy_load() {  # CORE
    local other
    for other in $(other_cores "$1" | tr ',' ' '); do
        taskset -c "$other" python3 -c '
import ctypes, os, signal, sys
ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
if os.getppid() != int(sys.argv[1]):
    sys.exit()
while True:
    block = b"\1" * (256 << 20)
    del block
' "$$" &
        load_pids+=("$!")
    done
    echo "load: busy, one process on each of cores $(other_cores "$1") (256 MiB filled and freed over and over)"
}
