"""Interrupts a run of vexa-tests with a signal, during a long soak or in its
first moments, and checks that it ends at once with a whole report, or leaves
the report file as it was.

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
from process_testing import Failure, expect, wait_for_a_worker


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
        process.send_signal(chosen)
        try:
            out, err = process.communicate(timeout=2)
        except subprocess.TimeoutExpired:
            process.kill()
            out, err = process.communicate()
            raise Failure(f"repeat {repeat}: {chosen.name} did not end the run within 2 s")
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


SCENARIOS = {
    "early-signal": lambda: run_early_signals(ARGS.repeats),
    "interrupt": lambda: run_interrupts(ARGS.repeats),
}


if __name__ == "__main__":
    fault_testing.main(SCENARIOS)
