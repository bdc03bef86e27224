# Sourced by the benchmark scripts: the cores this shell may run on (its affinity, as the caller set
# it with taskset or a cgroup), so that a benchmark's helpers stay inside them instead of taking the
# cores the caller gave to other work.
#
#   allowed_cores            the allowed cores, ascending, one a line
#   other_cores CORE         the allowed cores but CORE, comma-separated (empty when none is left)
#   check_allowed_core CORE  fails, saying so, when CORE is not an allowed one

allowed_cores() {
    # taskset prints "pid N's current affinity list: 0-3,6,8-9".
    taskset -cp $$ | sed 's/.*: *//' | tr ',' '\n' |
        awk -F- 'NF == 1 { print $1 } NF == 2 { for (c = $1; c <= $2; c++) print c }' | sort -n
}

other_cores() {  # CORE
    allowed_cores | grep -vx "$1" | paste -sd,
}

check_allowed_core() {  # CORE
    if ! allowed_cores | grep -qx "$1"; then
        echo "core $1 is not among the cores this run may use: $(allowed_cores | paste -sd,)" >&2
        return 1
    fi
}
