"""Runs the endings fixture as a whole process and checks what the harness
promises of a check's ending and its report: the JUnit failure type, message,
case and captured output of each way a check ends; a hung check's child ended
with it; an interrupted check's output kept; a worker that cannot reach a
check; a check that garbles its worker's pipe blamed alone; a check that
ends its worker after the worker beside it ended and was replaced; and a
signal that comes while the run waits to open its report.

Usage: endings_process_test.py SCENARIO --fixture PATH --work-dir DIR
"""

import os
import re
import shutil
import signal
import subprocess
import time

import endings_testing
from endings_testing import ABORTED, ARGS, read_junit, run
from process_testing import Failure, check_lines, end_with_signal, expect

RETURNED = ("the test returned a termination value with a non-zero status code (1) which "
            "indicates a failure")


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
    out, err = end_with_signal(process, signal.SIGTERM, 10, " ".join(command))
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


# How the seats:: checks that wait for a mark then end their worker, the
# options of the run, and the failure type and message each must have.
SEAT_ENDINGS = [
    ("abort", [], "signal", ABORTED),
    ("hang", ["--timeout", "1"], "timeout", "the check ran past its time limit of 1 s"),
]


def scenario_seats():
    """On two workers, one ends on a failed check while the other is inside a
    check that aborts, or hangs, once the worker that took the freed seat has
    run a check: that check fails with its signal or time limit, never skipped
    or lost, and the run ends. The pattern comes twice, so whichever worker the
    first failure ends, the other seat is freed too while a check runs in the
    first."""
    report = os.path.join(ARGS.work_dir, "seats.xml")
    marks = os.path.join(ARGS.work_dir, "marks")
    for ending, options, kind, message in SEAT_ENDINGS:
        shutil.rmtree(marks, ignore_errors=True)
        os.makedirs(marks)
        env = dict(os.environ, VEXA_ENDINGS_MARKS=marks, VEXA_ENDINGS_SEAT_ENDING=ending)
        result = run(["seats::*", "-j", "2", *options, "-r", "junit", "-o", report], env=env,
                     timeout=30)
        context = (ending, result.context, result.stdout, result.stderr)
        expect(result.returncode == 101, f"exit status {result.returncode}", *context)
        cases = read_junit(report)
        got = {name: case[:3] for name, case in cases.items()}
        expected = {
            "seats::a_fails": ("failure", "error", RETURNED),
            "seats::b_ends_after_c": ("failure", kind, message),
            "seats::c_marks": (None, None, None),
            "seats::d_ends_after_e": ("failure", kind, message),
            "seats::e_marks": (None, None, None),
        }
        expect(got == expected, "the checks' endings", got, *context)


def scenario_interrupt_opening_report():
    """SIGTERM while the run waits for a reader of its -o FIFO, before any
    check: this program blocks no signal before run_harness does, as the first
    thing it does, so the run takes it and ends with 143 within 2 s."""
    fifo = os.path.join(ARGS.work_dir, "no-reader.fifo")
    if os.path.exists(fifo):
        os.remove(fifo)
    os.mkfifo(fifo)
    command = [ARGS.fixture, "ends::passes", "-o", fifo]
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True)
    # Long enough to reach the open and wait there, even under a sanitizer.
    time.sleep(1.5)
    if process.poll() is not None:
        raise Failure("the run did not wait for the FIFO's reader", process.returncode,
                      process.communicate())
    out, err = end_with_signal(process, signal.SIGTERM, 2, " ".join(command))
    expect(process.returncode == 128 + signal.SIGTERM, f"exit status {process.returncode}",
           " ".join(command), out, err)


SCENARIOS = {
    "endings": scenario_endings,
    "interrupt": scenario_interrupt,
    "interrupt-opening-report": scenario_interrupt_opening_report,
    "idle-workers": scenario_idle_workers,
    "garbled-pipe": scenario_garbled_pipe,
    "seats": scenario_seats,
}


if __name__ == "__main__":
    endings_testing.main(SCENARIOS)
