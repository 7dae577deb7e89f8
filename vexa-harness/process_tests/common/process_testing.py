"""What the harness's process tests share: a failed expectation, the check
lines of a console report, a full pipe, the wait for a run's first worker,
and the command line and run of one scenario."""

import argparse
import concurrent.futures
import os
import re
import signal
import subprocess
import sys
import time


class Failure(Exception):
    pass


def expect(condition, what, *context):
    if not condition:
        raise Failure("\n".join([what, *map(str, context)]))


# A console report's check line: its word, its time and what follows it.
CHECK_LINE = re.compile(r"(PASSED|FAILED|STOPPED|SKIPPED) +([0-9]+\.[0-9]{3}) ms  (.+)")


def check_lines(out):
    """The check lines of a console report, in order, as (word, milliseconds,
    name, [what follows the name])."""
    lines = []
    for line in out.splitlines():
        matched = CHECK_LINE.fullmatch(line)
        if matched:
            name, *rest = matched[3].split("  ")
            lines.append((matched[1], float(matched[2]), name, rest))
    return lines


def each_at_once(function, calls):
    """Calls function(*arguments) for every tuple of arguments in `calls`, all
    at the same time, for runs that spend their time waiting (out a time limit,
    for a partner): the first call's failure, in the calls' order, is raised
    once all have ended."""
    calls = list(calls)
    if not calls:
        return
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(calls)) as pool:
        for future in [pool.submit(function, *arguments) for arguments in calls]:
            future.result()


def full_pipe():
    """A pipe whose buffer is full, as (read end, write end): a writer to its
    write end waits for room that never comes, as one to a reader that
    stopped reading does."""
    read_end, write_end = os.pipe()
    os.set_blocking(write_end, False)
    try:
        while True:
            os.write(write_end, b"x" * 65536)
    except BlockingIOError:
        pass
    os.set_blocking(write_end, True)
    return read_end, write_end


def end_with_signal(process, sent, within, context):
    """Sends `sent` to the run `process` and waits at most `within` seconds for
    it to end: its standard output and error. A run that goes on is killed,
    and the test fails naming `context`."""
    process.send_signal(sent)
    try:
        return process.communicate(timeout=within)
    except subprocess.TimeoutExpired:
        process.kill()
        raise Failure(f"{context}: {signal.Signals(sent).name} did not end the run within "
                      f"{within} s", process.communicate()) from None


def wait_for_a_worker(process, context):
    """Returns once the run `process` has a child, its first worker: a run
    starts one only after it has opened its report file and blocked its
    signals."""
    children = f"/proc/{process.pid}/task/{process.pid}/children"
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        with open(children, encoding="ascii") as listing:
            if listing.read().strip():
                return
        expect(process.poll() is None, "the run ended before it started a worker", context)
        time.sleep(0.002)
    raise Failure(f"{context}: no worker within 30 s")


def fixture_arguments(scenarios):
    """The command line of a process test run by a fixture: SCENARIO, one of
    `scenarios`, --fixture PATH and --work-dir DIR, which is made."""
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario", choices=sorted(scenarios))
    parser.add_argument("--fixture", required=True)
    parser.add_argument("--work-dir", required=True)
    arguments = parser.parse_args()
    os.makedirs(arguments.work_dir, exist_ok=True)
    return arguments


def run_scenario(scenarios, scenario):
    """Runs one scenario: 0 when it holds, 1 with its failure on standard error."""
    try:
        scenarios[scenario]()
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    return 0
