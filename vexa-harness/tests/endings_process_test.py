"""Runs the endings fixture as a whole process and checks what the harness
promises of a check's ending and its report: the JUnit failure type, message,
case and captured output of each way a check ends; a hung check's child ended
with it; an interrupted check's output kept; the allowed failures of -a and
-x; a worker that cannot reach a check; a check that garbles its worker's
pipe blamed alone; output kept apart between checks; an
in-process check's output kept off the report; the order --rng-seed gives;
replay lines for case 0 and under --shard; and a last case that ends past a
--soak-for budget.

Usage: endings_process_test.py SCENARIO --fixture PATH --work-dir DIR
"""

import argparse
import os
import re
import shlex
import signal
import subprocess
import sys
import time

import junitparser

from process_testing import fixture_arguments, run_scenario, CHECK_LINE, Failure, check_lines, expect

# A check line: its word, its time, then the name and what follows it, each
# after two spaces.
ABORTED = "the check stopped on signal SIGABRT (aborted)"
RETURNED = ("the test returned a termination value with a non-zero status code (1) which "
            "indicates a failure")


def run(arguments, env=None, timeout=60):
    command = [ARGS.fixture, *arguments]
    try:
        result = subprocess.run(command, capture_output=True, text=True, timeout=timeout,
                                env=env)
    except subprocess.TimeoutExpired:
        raise Failure(f"{' '.join(command)}: still running after {timeout} s") from None
    result.context = " ".join(command)
    return result


def read_junit(path):
    """The JUnit report as {name: (element, type, message, text, system-out, system-err)},
    element None for a check that passed."""
    cases = {}
    for suite in junitparser.JUnitXml.fromfile(path):
        for case in suite:
            result = case.result[0] if case.result else None
            cases[case.name] = (
                result._tag if result is not None else None,
                result.type if result is not None else None,
                result.message if result is not None else None,
                result.text if result is not None else None,
                case.system_out or "",
                case.system_err or "",
            )
    return cases


# Each way a check ends, as the JUnit report gives it: the failure's type and
# message, the case line among the failure's lines (None: no case line), and
# what the check wrote to standard output and error (patterns, matched whole).
ENDINGS = {
    "ends::aborts": ("signal", ABORTED, "case 3",
                     r"ends::aborts wrote to standard output\n",
                     r"ends::aborts wrote to standard error\n"),
    "ends::exits": ("exit", "the check ended its process with exit status 3", "case 2",
                    r"ends::exits wrote to standard output\n", r""),
    "ends::fails_an_assertion": ("assertion", "assertion failed: numbered.number != 1",
                                 r"case 1: size \d+",
                                 r"ends::fails_an_assertion walks case 0\n"
                                 r"ends::fails_an_assertion walks case 1\n", r""),
    "ends::hangs_with_a_child": ("timeout", "the check ran past its time limit of 1 s", None,
                                 r"child \d+\n", r"ends::hangs_with_a_child waits\n"),
    "ends::passes": (None, None, None, r"ends::passes wrote to standard output\n", r""),
    "ends::returns_an_error": ("error", RETURNED, None, r"", r"Error: binding has no slices\n"),
    "ends::throws": ("exception", "the check threw an exception: no such tile", None, r"", r""),
}


def process_state(pid):
    """The state letter of process `pid`, or None when there is none."""
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0]
    except (FileNotFoundError, ProcessLookupError):
        return None


def expect_gone(pid, what):
    """Process `pid` ends within two seconds (a zombie has ended); if it does
    not, it is killed, so a failing test leaves nothing behind."""
    deadline = time.monotonic() + 2
    while process_state(pid) not in (None, "Z") and time.monotonic() < deadline:
        time.sleep(0.01)
    state = process_state(pid)
    if state not in (None, "Z"):
        os.kill(pid, signal.SIGKILL)
        raise Failure(f"{what}: process {pid} still runs (state {state})")


def child_of(system_out):
    matched = re.fullmatch(r"child (\d+)\n", system_out)
    expect(matched is not None, "the check did not name its child", repr(system_out))
    return int(matched[1])


def scenario_endings():
    """Each ending's JUnit failure type, message, case line and captured
    output; and the child a hung check started ends with it at its time limit."""
    report = os.path.join(ARGS.work_dir, "endings.xml")
    result = run(["ends::*", "--timeout", "1", "-r", "junit", "-o", report])
    context = (result.context, result.stderr)
    expect(result.returncode == 101, f"exit status {result.returncode}", *context)
    cases = read_junit(report)
    expect(sorted(cases) == sorted(ENDINGS), f"the report's checks {sorted(cases)}", *context)
    for name, (kind, message, case_line, output, error) in ENDINGS.items():
        element, got_kind, got_message, text, system_out, system_err = cases[name]
        row = (name, cases[name], *context)
        if kind is None:
            expect(element is None, "a passing check has a failure", *row)
        else:
            expect(element == "failure" and got_kind == kind,
                   f"failure type {got_kind}, not {kind}", *row)
            expect(got_message == message, "the failure's message", *row)
            lines = text.splitlines()
            expect(lines[1] == message, "the failure's text does not start with it", *row)
            if case_line is None:
                expect(not any(line.startswith("case ") for line in lines),
                       "a case line where none belongs", *row)
            else:
                expect(re.fullmatch(case_line, lines[2]), "the case line, after the message",
                       *row)
        expect(re.fullmatch(output, system_out), "system-out", *row)
        expect(re.fullmatch(error, system_err), "system-err", *row)
    # Killed with its worker's process group: the child it started is gone too.
    expect_gone(child_of(cases["ends::hangs_with_a_child"][4]), "the hung check's child")


def scenario_interrupt():
    """A check cut short by SIGTERM after it wrote: its JUnit error is of type
    interrupted, its output is filed with it and its child is gone; the check
    that finished before keeps its own ending, and the one after is stopped."""
    report = os.path.join(ARGS.work_dir, "interrupted.xml")
    ready = os.path.join(ARGS.work_dir, "ready")
    if os.path.exists(ready):
        os.remove(ready)
    # In table order, one after another: one that finishes, the one cut
    # short, one that never starts.
    command = [ARGS.fixture, "ends::fails_an_assertion", "ends::hangs_with_a_child", "ends::passes",
               "-j", "1", "-r", "junit", "-o", report]
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True, env=dict(os.environ, VEXA_ENDINGS_READY=ready))
    deadline = time.monotonic() + 30
    while not os.path.exists(ready):
        if time.monotonic() > deadline or process.poll() is not None:
            process.kill()
            raise Failure("the hanging check never said it was ready", process.communicate())
        time.sleep(0.005)
    process.send_signal(signal.SIGTERM)
    try:
        out, err = process.communicate(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        raise Failure("SIGTERM did not end the run", process.communicate()) from None
    context = (" ".join(command), out, err)
    expect(process.returncode == 128 + signal.SIGTERM, f"exit status {process.returncode}",
           *context)
    cases = read_junit(report)
    element, kind, _, _, system_out, system_err = cases["ends::hangs_with_a_child"]
    row = (cases["ends::hangs_with_a_child"], *context)
    expect(element == "error" and kind == "interrupted", "not an interrupted error", *row)
    expect(system_err == "ends::hangs_with_a_child waits\n", "system-err", *row)
    expect_gone(child_of(system_out), "the interrupted check's child")
    finished = cases["ends::fails_an_assertion"]
    expect(finished[:2] == ("failure", "assertion") and "walks case 1\n" in finished[4],
           "the check that finished", finished, *context)
    unstarted = cases["ends::passes"]
    expect(unstarted[:2] == ("error", "interrupted") and unstarted[4:] == ("", ""),
           "the check that never started", unstarted, *context)


# Four failing checks, run one after another: options, each check's word.
STOPS = [
    (["-j", "1", "-x", "2"], ["FAILED", "FAILED", "SKIPPED", "SKIPPED"]),
    (["-j", "1", "-a"], ["FAILED", "SKIPPED", "SKIPPED", "SKIPPED"]),
    (["-j", "1", "-x", "4"], ["FAILED", "FAILED", "FAILED", "FAILED"]),
]


def allowed_failures(extra):
    """No check starts after the N-th failure: exactly N fail, the rest are
    skipped, in table order."""
    for options, words in STOPS:
        result = run(["stop::*", *options, *extra])
        context = (result.context, result.stdout, result.stderr)
        expect(result.returncode == 101, f"exit status {result.returncode}", *context)
        lines = check_lines(result.stdout)
        expect([name for _, _, name, _ in lines] == [f"stop::fails_{n}" for n in range(1, 5)],
               "the check lines", *context)
        got = [word for word, _, _, _ in lines]
        expect(got == words, f"{got}, not {words}", *context)


def scenario_idle_workers():
    """Workers that end before they claim a check are not restarted for ever:
    the run ends with 101 and says why."""
    env = dict(os.environ, VEXA_ENDINGS_WORKERS_DIE="1")
    result = run(["ends::passes"], env=env, timeout=20)
    context = (result.context, result.stdout, result.stderr)
    expect(result.returncode == 101, f"exit status {result.returncode}", *context)
    expect("a worker process ended before it ran a check" in result.stderr, "standard error",
           *context)
    expect(not any(word == "PASSED" for word, _, _, _ in check_lines(result.stdout)),
           "a check passed without a worker", *context)


GARBLED = ("the check wrote into its worker's pipe to the harness, which then carried no "
           "record")


def scenario_garbled_pipe():
    """A check that writes into its worker's pipe fails for it; the two checks
    its worker ran after it, whose records went into the garbage, are not
    blamed: they run again in a new worker and pass."""
    result = run(["channel::*", "-j", "1"])
    context = (result.context, result.stdout, result.stderr)
    expect(result.returncode == 101, f"exit status {result.returncode}", *context)
    got = [(word, name) for word, _, name, _ in check_lines(result.stdout)]
    expect(got == [("FAILED", "channel::a_writes_a_frame_start"),
                   ("PASSED", "channel::b_passes"), ("PASSED", "channel::c_passes")],
           f"the check lines {got}", *context)
    expect(GARBLED in result.stdout, "the garbled pipe's failure", *context)


def scenario_between_checks():
    """Two checks one after another in one process: the second, which writes
    nothing, files nothing of what the first wrote."""
    report = os.path.join(ARGS.work_dir, "between.xml")
    for options in (["-j", "1"], ["--in-process"]):
        result = run(["files::*", *options, "-r", "junit", "-o", report])
        context = (result.context, result.stderr)
        expect(result.returncode == 0, f"exit status {result.returncode}", *context)
        cases = read_junit(report)
        writer, quiet = cases["files::a_writes"], cases["files::b_writes_nothing"]
        expect(writer[4:] == ("files::a_writes wrote to standard output\n",
                              "files::a_writes wrote to standard error\n"),
               "the first check's output", writer, *context)
        expect(quiet[4:] == ("", ""), "the second check files the first one's output", quiet,
               *context)


def without_times(report):
    return re.sub(r" +\d+\.\d{3} ms  ", " <ms>  ", report)


def scenario_in_process_output():
    """A check run in-process that prints through stdio without a flush:
    standard output is the report alone, the same as a supervised run's, and
    the text goes with the check to standard error."""
    supervised = run(["prints::through_stdio"])
    in_process = run(["prints::through_stdio", "--in-process"])
    context = (in_process.context, in_process.stdout, in_process.stderr, supervised.stdout)
    expect(supervised.returncode == 0 and in_process.returncode == 0, "a run failed", *context)
    expect(without_times(in_process.stdout) == without_times(supervised.stdout),
           "standard output is not the report", *context)
    expect(in_process.stderr == "prints::through_stdio wrote to standard output\n",
           "standard error", *context)


def scenario_order():
    """--order rand with a seed runs the checks in the order the harness's
    shuffle gives for that seed, which differs from seed to seed."""
    seeds = ["1", "18446744073709551615"]
    expected = {}
    for seed in seeds:
        listed = run(["--expected-order", seed, "order::*"])
        expect(listed.returncode == 0, "the expected order", listed.context, listed.stderr)
        expected[seed] = listed.stdout.split()
    table_order = [f"order::{letter}" for letter in "abcdefgh"]
    orders = [tuple(order) for order in expected.values()]
    expect(len(set(orders)) == len(seeds) and table_order not in expected.values(),
           "the seeds do not give orders that tell them apart", expected)
    for seed in seeds:
        result = run(["order::*", "--order", "rand", "--rng-seed", seed])
        context = (result.context, result.stdout, result.stderr)
        ran = [name for _, _, name, _ in check_lines(result.stdout)]
        expect(result.returncode == 0 and ran == expected[seed],
               f"ran {ran}, not {expected[seed]}", *context)


def failure_block(out):
    """The failure's lines, from its message to the blank line that ends it,
    each without its indent."""
    start = out.find("explicitly with message:\n")
    expect(start >= 0, "no failure in the report", out)
    return [line.strip() for line in out[start:out.find("\n\n", start)].splitlines()[1:]]


# A failure met under --shard or --soak: options, check, its failure's lines
# (patterns, matched whole), the last the command that replays it, and whether
# to run that command (once: --case 0 is the edge; the soak tests replay the
# others' kind).
REPLAYS = [
    (["--shard", "0/2"], "replay::fails_at_case_0",
     ["assertion failed: numbered.number != 0", r"case 0: size \d+", "{replay} --case 0"], True),
    (["--soak", "2"], "replay::fails_at_case_0",
     ["assertion failed: numbered.number != 0", r"case 0: size \d+", "{replay} --case 0"], False),
    (["--shard", "1/2"], "replay::fails_at_case_3",
     ["assertion failed: numbered.number != 3", r"case 3: size \d+", "{replay} --case 3"], False),
    (["--shard", "0/2"], "replay::aborts_at_case_0",
     [re.escape(ABORTED), "case 0", "{replay} --case 0"], False),
]


def scenario_replay():
    """A failure under --shard or --soak ends with the command that replays
    it, case 0 included, with no --soak when the default cases hold it; that
    command meets the same failure."""
    # The program's name as it was invoked, whole or its last part.
    program = f"(?:{re.escape(ARGS.fixture)}|{re.escape(os.path.basename(ARGS.fixture))})"
    for options, check, patterns, replays in REPLAYS:
        result = run([check, *options])
        context = (result.context, result.stdout, result.stderr)
        expect(result.returncode == 101, f"exit status {result.returncode}", *context)
        block = failure_block(result.stdout)
        replay = f"replay: {program} {re.escape(check)}"
        wanted = [pattern.replace("{replay}", replay) for pattern in patterns]
        expect(len(block) == len(wanted)
               and all(re.fullmatch(p, line) for p, line in zip(wanted, block)),
               f"the failure's lines {block}", *context)
        if replays:
            replayed = run(shlex.split(block[-1])[2:])
            expect(failure_block(replayed.stdout) == block[:-1],
                   "the replay meets another failure", replayed.context, replayed.stdout, *context)


def scenario_budget():
    """A check whose last case ends past its --soak-for budget is not killed:
    its time limit is 60 s plus the budget."""
    result = run(["budget::last_case_ends_past_it", "--soak-for", "1s"])
    context = (result.context, result.stdout, result.stderr)
    lines = check_lines(result.stdout)
    expect(result.returncode == 0 and [(word, name) for word, _, name, _ in lines]
           == [("PASSED", "budget::last_case_ends_past_it")], "the check did not pass", *context)
    expect(lines[0][1] >= 1300 and lines[0][3] == ["1 case examined"],
           "the check's time and cases", *context)


SCENARIOS = {
    "endings": scenario_endings,
    "interrupt": scenario_interrupt,
    "allowed-failures": lambda: allowed_failures([]),
    "allowed-failures-in-process": lambda: allowed_failures(["--in-process"]),
    "idle-workers": scenario_idle_workers,
    "garbled-pipe": scenario_garbled_pipe,
    "between-checks": scenario_between_checks,
    "in-process-output": scenario_in_process_output,
    "order": scenario_order,
    "replay": scenario_replay,
    "budget": scenario_budget,
}


if __name__ == "__main__":
    ARGS = fixture_arguments(SCENARIOS)
    sys.exit(run_scenario(SCENARIOS, ARGS.scenario))
