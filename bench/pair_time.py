#!/usr/bin/python3
"""Times two commands in pairs: A, then B, then A again, round after round.

Each run is started with posix_spawn, its standard input and both output
streams on /dev/null, and timed from just before the spawn to just after the
wait that reaps it. A drift in the machine's speed falls on both commands of a
round alike, so the ratio is taken round by round and its median reported,
beside each command's median and quartiles. The run that opens each round
alternates, so neither command always follows the other.

    bench/pair_time.py [--rounds N] [--warmup N] 'COMMAND A' 'COMMAND B'

A command is split into words as a shell splits them, and run without one.
Every run must exit 0: a failing command costs otherwise, and stops the timing.
"""

import argparse
import os
import shlex
import statistics
import sys
import time


def run_once(argv, null_fd):
    actions = [
        (os.POSIX_SPAWN_DUP2, null_fd, 0),
        (os.POSIX_SPAWN_DUP2, null_fd, 1),
        (os.POSIX_SPAWN_DUP2, null_fd, 2),
    ]
    start = time.perf_counter_ns()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
    _, status = os.waitpid(pid, 0)
    elapsed = time.perf_counter_ns() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{shlex.join(argv)} ended with {os.waitstatus_to_exitcode(status)}")
    return elapsed / 1e6


def quartiles(values, unit=""):
    q1, median, q3 = statistics.quantiles(values, n=4)
    return f"median {median:.3f}{unit} (quartiles {q1:.3f} to {q3:.3f})"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=300)
    parser.add_argument("--warmup", type=int, default=5)
    parser.add_argument("a")
    parser.add_argument("b")
    options = parser.parse_args()
    commands = [shlex.split(options.a), shlex.split(options.b)]
    with open(os.devnull, "r+b") as null:
        for _ in range(options.warmup):
            for argv in commands:
                run_once(argv, null.fileno())
        times = ([], [])
        ratios = []
        for round_number in range(options.rounds):
            order = (0, 1) if round_number % 2 == 0 else (1, 0)
            pair = [0.0, 0.0]
            for which in order:
                pair[which] = run_once(commands[which], null.fileno())
                times[which].append(pair[which])
            ratios.append(pair[0] / pair[1])
    print(f"A: {options.a}: {quartiles(times[0], ' ms')}")
    print(f"B: {options.b}: {quartiles(times[1], ' ms')}")
    print(f"A/B, round by round: {quartiles(ratios)}, {options.rounds} rounds")


if __name__ == "__main__":
    main()
