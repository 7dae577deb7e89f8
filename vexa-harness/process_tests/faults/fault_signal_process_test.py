"""Interrupts a run of vexa-tests with a signal, during a long soak, in its
first moments or while its libraries' initializers run, and checks that it ends
at once with a whole report, or leaves the report file as it was; stops and
continues a run, and checks that it goes on as if it had not stopped.

Usage: fault_signal_process_test.py SCENARIO --vexa-tests PATH --fault-library PATH --work-dir DIR
       [--repeats N]
"""

import os
import random
import signal
import subprocess
import time

import fault_testing
from fault_testing import ARGS, CHECKS, OTHERS, read_junit
from process_testing import (Failure, check_lines, end_with_signal, expect, full_pipe,
                             wait_for_a_worker)


def run_interrupts(repeats):
    """SIGTERM, SIGINT or SIGHUP during a long soak: the run ends within 2 s
    with a complete report and 128 + the signal, every time."""
    chooser = random.Random(20261216)
    signals = [signal.SIGTERM, signal.SIGINT, signal.SIGHUP]
    for repeat in range(repeats):
        chosen = signals[repeat % len(signals)]
        report = os.path.join(ARGS.work_dir, "interrupted.xml")
        # The GEMM check passes quickly; the others soak for minutes.
        command = [ARGS.vexa_tests, "--soak", "100000", "-r", "junit", "-o", report]
        process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   text=True)
        # A signal that comes before the harness has blocked it ends the
        # process at once, as it should; what is under test starts with the
        # first worker, which the harness forks only once it has.
        wait_for_a_worker(process, context=f"repeat {repeat}")
        # Anywhere in the soak's first moments: checks running, one ending,
        # its record on its way. The soak keeps both CPUs busy all along.
        time.sleep(chooser.uniform(0.0, 0.15))
        sent = time.monotonic()
        _, err = end_with_signal(process, chosen, 2, f"repeat {repeat}")
        took = time.monotonic() - sent
        context = f"repeat {repeat}, {chosen.name}, {took:.3f} s"
        expect(process.returncode == 128 + chosen, f"exit status {process.returncode}", context,
               err)
        expect(took < 2, "the run took too long to end", context)
        cases = read_junit(report)
        expect(sorted(cases) == sorted(CHECKS), "the interrupted report lacks a check", context,
               cases)
        for name in OTHERS:
            expect(cases[name][0] == "error", f"{name} not marked interrupted", context,
                   cases[name])


def run_early_signals(repeats):
    """SIGTERM, or SIGKILL, at any moment of a run's first 30 ms leaves the -o
    file as it was or with a whole report: never empty, never cut short. A run
    that writes the first report leaves nothing beside it; one that replaces a
    report leaves nothing either, but when SIGKILL falls in the moment between
    naming the whole new report .early.xml.PID and renaming it into place."""
    chooser = random.Random(20261217)
    report = os.path.join(ARGS.work_dir, "early.xml")
    before = "<previous report/>\n"
    for repeat in range(repeats):
        chosen = (signal.SIGTERM, signal.SIGKILL)[repeat % 2]
        replaces = repeat % 4 < 2
        if replaces:
            with open(report, "w", encoding="ascii") as old:
                old.write(before)
        elif os.path.exists(report):
            os.remove(report)
        process = subprocess.Popen([ARGS.vexa_tests, "-r", "junit", "-o", report],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        time.sleep(chooser.uniform(0.0, 0.03))
        process.send_signal(chosen)
        _, err = process.communicate(timeout=30)
        context = (f"repeat {repeat}, {chosen.name}, "
                   f"{'replacing' if replaces else 'first'} report, exit status {process.returncode}")
        # A run may end, passing, before the signal comes. Otherwise SIGKILL
        # ends it where it stands, and SIGTERM is taken by the run, which ends
        # with 128 + 15, unless it came while the dynamic loader still held the
        # process, before any of the program's code could block it.
        expected_status = ((0, -signal.SIGKILL) if chosen == signal.SIGKILL
                           else (0, 128 + signal.SIGTERM, -signal.SIGTERM))
        expect(process.returncode in expected_status, "the exit status", context, err)

        def expect_whole(path, what):
            cases = read_junit(path)
            expect(sorted(cases) == sorted(CHECKS), what, context, cases, err)

        names = sorted(os.listdir(ARGS.work_dir))
        hidden = os.path.join(ARGS.work_dir, f".early.xml.{process.pid}")
        if chosen == signal.SIGKILL and replaces and os.path.basename(hidden) in names:
            expect_whole(hidden, "a partial report beside the old one")
            os.remove(hidden)
            names.remove(os.path.basename(hidden))
        if "early.xml" in names:
            with open(report, encoding="utf-8") as written:
                if written.read() != before:
                    expect_whole(report, "a partial report")
        else:
            expect(not replaces, "the old report is gone", context)
        expect(names in (["early.xml"], []), "files beside the report", context, names)


def signals_blocked(pid):
    """The signals /proc/PID/status says the process has blocked."""
    with open(f"/proc/{pid}/status", encoding="ascii") as status:
        for line in status:
            if line.startswith("SigBlk:"):
                mask = int(line.split()[1], 16)
                return {number for number in range(1, 65) if mask & (1 << (number - 1))}
    return set()


def run_blocked_output():
    """A run held in its own output (the open of a FIFO without a reader named
    by -o, a write to a full standard output or error) has its signals blocked,
    and SIGTERM still ends it within 2 s with 143: with the report where one can
    still be written."""
    fifo = os.path.join(ARGS.work_dir, "no-reader.fifo")
    os.mkfifo(fifo)
    rows = [
        # what, the run's arguments, its standard output and error (None: a pipe
        # read after it ends), its environment, whether the report must be whole
        ("-o naming a FIFO without a reader", ["-o", fifo], None, None, None, False),
        ("a full standard output", [], "full", None, None, False),
        ("a full standard error", [], None, "full", fault_testing.environment("segv"), True),
    ]
    for what, arguments, stdout, stderr, env, report_whole in rows:
        held = full_pipe() if "full" in (stdout, stderr) else None
        process = subprocess.Popen(
            [ARGS.vexa_tests, *arguments], env=env,
            stdout=held[1] if stdout == "full" else subprocess.PIPE,
            stderr=held[1] if stderr == "full" else subprocess.PIPE)
        try:
            # Long enough to reach the output and wait there, even under a sanitizer.
            time.sleep(1.5)
            expect(process.poll() is None, f"{what}: the run did not wait", process.returncode)
            blocked = signals_blocked(process.pid)
            expect({signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGCHLD} <= blocked,
                   f"{what}: the run's signals are not blocked while it waits", sorted(blocked))
            out, _ = end_with_signal(process, signal.SIGTERM, 2, what)
        finally:
            if held:
                os.close(held[0])
                os.close(held[1])
        expect(process.returncode == 128 + signal.SIGTERM,
               f"{what}: exit status {process.returncode}")
        if report_whole:
            text = out.decode()
            for name in CHECKS:
                expect(f"  {name}" in text, f"{what}: the report lacks {name}", text)


def run_stop_from_outside():
    """A worker stopped from outside (kill -STOP, then -CONT 0.3 s later) is
    waited out: its checks pass, as if nothing had happened. One its check
    stopped is the check's failure (the sigstop scenario)."""
    for repeat in range(3):
        process = subprocess.Popen([ARGS.vexa_tests, "-j", "1", "--soak", "50"],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        context = f"repeat {repeat}"
        wait_for_a_worker(process, context)
        with open(f"/proc/{process.pid}/task/{process.pid}/children", encoding="ascii") as kids:
            worker = int(kids.read().split()[0])
        os.kill(worker, signal.SIGSTOP)
        time.sleep(0.3)
        # Gone on already, continued by the run; or still stopped: go on.
        if os.path.exists(f"/proc/{worker}"):
            os.kill(worker, signal.SIGCONT)
        out, err = process.communicate(timeout=60)
        expect(process.returncode == 0, f"{context}: exit status {process.returncode}", out, err)
        for name in CHECKS:
            expect(fault_testing.check_line(out, name) == "PASSED", f"{context}: {name}", out)


def process_state(pid):
    """The one-letter state /proc/PID/stat gives: R, S, T (stopped)..."""
    with open(f"/proc/{pid}/stat", encoding="ascii", errors="replace") as stat:
        return stat.read().rsplit(")", 1)[1].split()[0]


def run_job_control():
    """SIGTSTP to the run (Ctrl-Z) stops its workers, then the run; SIGCONT
    continues both, and the time stopped, longer than the time limit here, is
    no check's: every check passes."""
    for stop in (signal.SIGTSTP, signal.SIGTTOU):
        process = subprocess.Popen([ARGS.vexa_tests, "--soak-for", "3s", "-j", "2",
                                    "--timeout", "4"],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        context = stop.name
        wait_for_a_worker(process, context)
        time.sleep(0.3)
        with open(f"/proc/{process.pid}/task/{process.pid}/children", encoding="ascii") as kids:
            workers = [int(pid) for pid in kids.read().split()]
        os.kill(process.pid, stop)
        deadline = time.monotonic() + 10
        while process_state(process.pid) != "T" and time.monotonic() < deadline:
            time.sleep(0.01)
        expect(process_state(process.pid) == "T", f"{context}: the run did not stop")
        # A stop reaches a process a moment after it is sent; the workers'
        # checks each soak for a second or more, so they are there to see.
        def worker_states():
            return [process_state(pid) for pid in workers if os.path.exists(f"/proc/{pid}")]
        soon = time.monotonic() + 1
        while (any(state not in ("T", "Z") for state in worker_states())
               and time.monotonic() < soon):
            time.sleep(0.01)
        states = worker_states()
        expect(states and all(state in ("T", "Z") for state in states),
               f"{context}: the workers run on while the run is stopped", states)
        # Longer than the time limit: time stopped must not count.
        time.sleep(4.5)
        os.kill(process.pid, signal.SIGCONT)
        out, err = process.communicate(timeout=120)
        expect(process.returncode == 0, f"{context}: exit status {process.returncode}", out, err)
        for name in CHECKS:
            expect(fault_testing.check_line(out, name) == "PASSED", f"{context}: {name}", out)
        # A check's reported time is its running time, as its limit counts it:
        # each soaks for a share of the 3 s, and the 4.5 s stopped are no check's.
        for word, ms, name, _ in check_lines(out):
            expect(ms < 4000, f"{context}: {name} reported {ms} ms", out)


def held_process(path, process, context):
    """The id of the process the fault library holds while the file at `path`
    is there, once it has written it there: it may still be writing it."""
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        try:
            with open(path, encoding="ascii") as held:
                written = held.read()
            if written:
                return int(written)
        except FileNotFoundError:
            pass
        expect(process.poll() is None, f"{context}: the run ended before anything was held",
               process.returncode)
        time.sleep(0.01)
    raise Failure(f"{context}: nothing held within 60 s")


def until_stopped(pid, context):
    """Returns once the process `pid` is stopped: a stop reaches it a moment
    after it is sent."""
    deadline = time.monotonic() + 30
    while process_state(pid) != "T" and time.monotonic() < deadline:
        time.sleep(0.01)
    expect(process_state(pid) == "T", f"{context}: process {pid} did not stop")


def let_go(path):
    """Lets the held process go on, if it is still held."""
    if os.path.exists(path):
        os.remove(path)


def ended(process, within, context):
    """The standard output and error of the run `process` once it has ended;
    one still going after `within` seconds is killed."""
    try:
        return process.communicate(timeout=within)
    except subprocess.TimeoutExpired:
        process.kill()
        raise Failure(f"{context}: the run did not end within {within} s",
                      process.communicate()) from None


def run_signal_in_initializers():
    """SIGTERM while the loaded libraries' initializers run (one holds its
    own) finds the run's signals blocked already: the run takes it once its
    own code starts, and ends with 143 and a whole report."""
    report = os.path.join(ARGS.work_dir, "initializers.xml")
    held = os.path.join(ARGS.work_dir, "held")
    env = fault_testing.environment("hold-constructor")
    env["VEXA_FAULT_HELD"] = held
    process = subprocess.Popen([ARGS.vexa_tests, "-r", "junit", "-o", report], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    context = "SIGTERM in an initializer"
    try:
        expect(held_process(held, process, context) == process.pid,
               f"{context}: another process held")
        blocked = signals_blocked(process.pid)
        expect({signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGCHLD} <= blocked,
               f"{context}: the run's signals are not blocked yet", sorted(blocked))
        process.send_signal(signal.SIGTERM)
    finally:
        let_go(held)
    _, err = ended(process, 60, context)
    expect(process.returncode == 128 + signal.SIGTERM,
           f"{context}: exit status {process.returncode}", err)
    cases = read_junit(report)
    expect(sorted(cases) == sorted(CHECKS), f"{context}: the report lacks a check", cases, err)


def run_job_control_waiting_check():
    """SIGTSTP to the run while the GEMM check waits for a process it started
    stops that process too; SIGCONT to the run continues it with its worker,
    so it ends once let go, and every check passes well within its time limit
    (a process left stopped holds its check until the limit fails it)."""
    held = os.path.join(ARGS.work_dir, "held")
    env = fault_testing.environment("wait-child")
    env["VEXA_FAULT_HELD"] = held
    process = subprocess.Popen([ARGS.vexa_tests, "--timeout", "20"], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    context = "a check waiting for its process"
    try:
        waited_for = held_process(held, process, context)
        os.kill(process.pid, signal.SIGTSTP)
        until_stopped(process.pid, context)
        until_stopped(waited_for, context)
        os.kill(process.pid, signal.SIGCONT)
    finally:
        let_go(held)
    out, err = ended(process, 120, context)
    expect(process.returncode == 0, f"{context}: exit status {process.returncode}", out, err)
    for name in CHECKS:
        expect(fault_testing.check_line(out, name) == "PASSED", f"{context}: {name}", out)


SCENARIOS = {
    "blocked-output": run_blocked_output,
    "job-control": run_job_control,
    "job-control-waiting-check": run_job_control_waiting_check,
    "signal-in-initializers": run_signal_in_initializers,
    "stop-from-outside": run_stop_from_outside,
    "early-signal": lambda: run_early_signals(ARGS.repeats),
    "interrupt": lambda: run_interrupts(ARGS.repeats),
}


if __name__ == "__main__":
    fault_testing.main(SCENARIOS)
