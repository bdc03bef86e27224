#!/usr/bin/env python3
"""Times whole commands side by side: in every round each side runs once, in an order that rotates
from round to round, so that a change in the machine's load meets every side alike. Each run may be
preceded by an untimed preparation (a shell command). Every run is pinned to one core.

    side_by_side.py [--rounds N] [--warmup N] [--core C] [--prepare SHELL] [--check SHELL]
                    [--json FILE] NAME=COMMAND [NAME=COMMAND ...]

COMMAND is run by the shell. Prints, per side, the median wall, user and system time, and for each
side after the first the ratio of the first side's time to its own, round by round: min, median, max
of the wall time and of the CPU time (user + system; steadier than the wall time on a busy machine).
--check runs, untimed, after every run with the side's name in SIDE, and tells whether the run did its
work. The script reports and has no target. A side or a check that fails ends the script with exit
code 1 at once.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import time


def run(command, core):
    """One run of a shell command on the given core: (wall, user, system) seconds."""
    argv = ["taskset", "-c", str(core), "sh", "-c", command]
    start = time.perf_counter()
    child = subprocess.Popen(argv)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit(f"'{command}' failed with {child.returncode}")
    return wall, usage.ru_utime, usage.ru_stime


def check(command, side):
    """The untimed check after a run of the side; a failure ends the script."""
    if subprocess.run(["sh", "-c", command], env=dict(os.environ, SIDE=side)).returncode != 0:
        sys.exit(f"the check after a run of {side} failed")


def spread(values):
    return min(values), statistics.median(values), max(values)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--warmup", type=int, default=1, help="untimed rounds first")
    parser.add_argument("--core", type=int, default=max(os.sched_getaffinity(0)), help="default: the last allowed")
    parser.add_argument("--prepare", default="", help="shell command run, untimed, before every run")
    parser.add_argument("--check", default="", help="shell command run, untimed, after every run (SIDE: its name)")
    parser.add_argument("--json", help="write every run's times here")
    parser.add_argument("sides", nargs="+", metavar="NAME=COMMAND")
    options = parser.parse_args()
    if options.rounds < 3:
        parser.error("at least 3 rounds are needed for a median")
    sides = []
    for side in options.sides:
        name, _, command = side.partition("=")
        if not name or not command:
            parser.error(f"not NAME=COMMAND: {side}")
        sides.append((name, command))

    times = {name: [] for name, _ in sides}
    for round_number in range(options.warmup + options.rounds):
        shift = round_number % len(sides)
        for name, command in sides[shift:] + sides[:shift]:
            if options.prepare:
                subprocess.run(["sh", "-c", options.prepare], check=True)
            measured = run(command, options.core)
            if options.check:
                check(options.check, name)
            if round_number >= options.warmup:
                times[name].append(measured)

    width = max(len(name) for name, _ in sides)
    print(f"{options.rounds} rounds, order rotating, core {options.core}; medians:")
    for name, _ in sides:
        wall, user, system = (statistics.median(column) for column in zip(*times[name]))
        print(f"  {name:<{width}}  wall {wall:8.4f} s   user {user:8.4f} s   system {system:8.4f} s")
    first, _ = sides[0]
    for name, _ in sides[1:]:
        # Round by round, the first side's time over this side's.
        walls = [a[0] / b[0] for a, b in zip(times[first], times[name])]
        cpus = [(a[1] + a[2]) / max(b[1] + b[2], 1e-6) for a, b in zip(times[first], times[name])]
        print(f"  {first} / {name}: wall ratio min {spread(walls)[0]:.3f}  median {spread(walls)[1]:.3f}  "
              f"max {spread(walls)[2]:.3f}   (CPU ratio min {spread(cpus)[0]:.3f}  median {spread(cpus)[1]:.3f}  "
              f"max {spread(cpus)[2]:.3f})")
        print(f"  {first} / {name}: no target")
    if options.json:
        with open(options.json, "w") as out:
            json.dump({"sides": [{"name": name, "command": command,
                                  "runs": [dict(zip(("wall", "user", "system"), t)) for t in times[name]]}
                                 for name, command in sides]}, out, indent=1)


if __name__ == "__main__":
    main()
