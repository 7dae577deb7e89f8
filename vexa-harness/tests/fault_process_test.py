"""Runs vexa-tests with a library preloaded that breaks the process from inside
the GEMM check, or interrupts a long run with a signal, and checks that every
report still names each check with its own outcome.

Usage: fault_process_test.py SCENARIO --vexa-tests PATH --fault-library PATH --work-dir DIR
"""

import argparse
import os
import random
import re
import signal
import subprocess
import sys
import time

import junitparser

from process_testing import Failure, expect

GEMM = "diagnostic::tests::randomized_blas_gemm_matches_scalar_reference"
# Every check of vexa-tests, and all but the GEMM check, as its own listing
# names them (set in main): a check added to the table joins every scenario.
CHECKS = []
OTHERS = []

# What the GEMM check's failure says for each way the library breaks it.
REASONS = {
    "segv": "the check stopped on signal SIGSEGV (segmentation fault)",
    "abort": "the check stopped on signal SIGABRT (aborted)",
    "terminate": "the check stopped on signal SIGABRT (aborted)",
    "exit0": "the check ended its process with exit status 0",
    "exit3": "the check ended its process with exit status 3",
    "quick-exit0": "the check ended its process with exit status 0",
    "hang": "the check ran past its time limit of 2 s",
}
KINDS = {
    "segv": "signal", "abort": "signal", "terminate": "signal", "exit0": "exit",
    "exit3": "exit", "quick-exit0": "exit", "hang": "timeout",
}


def environment(fault):
    env = dict(os.environ)
    env["LD_PRELOAD"] = ARGS.fault_library
    env["VEXA_FAULT"] = fault
    # The sanitizers' runtimes want to be loaded first; the preloaded library
    # only replaces two functions. A sanitizer that catches the planted SIGSEGV
    # itself ends the worker with status 1, which hides the signal under test.
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0:handle_segv=0"
    env["TSAN_OPTIONS"] = env.get("TSAN_OPTIONS", "") + ":handle_segv=0"
    return env


def read_junit(path):
    """The JUnit report as {name: (result kind or None, message, system-err)}."""
    suites = junitparser.JUnitXml.fromfile(path)
    cases = {}
    for suite in suites:
        for case in suite:
            results = case.result
            kind = results[0]._tag if results else None
            message = results[0].message if results else None
            text = results[0].text if results else None
            cases[case.name] = (kind, message, text, case.system_err)
    return cases


def check_line(out, name):
    for line in out.splitlines():
        if line.endswith("  " + name) or ("  " + name + "  ") in line:
            return line.split()[0]
    return None


def run_faulty_library(fault):
    """The GEMM check alone fails, with the right reason and case, at one job
    and the default, in table order and shuffled; the others pass."""
    orders = [[]] + [["--order", "rand", "--rng-seed", str(seed)] for seed in (1, 2, 3)]
    for jobs in ([], ["-j", "1"]):
        for order in orders:
            report = os.path.join(ARGS.work_dir, "report.xml")
            timeout = ["--timeout", "2"] if fault == "hang" else []
            command = [ARGS.vexa_tests, *jobs, *order, *timeout]
            context = " ".join(command)
            started = time.monotonic()
            console = subprocess.run(command, env=environment(fault), capture_output=True,
                                     text=True, timeout=60)
            expect(console.returncode == 101, f"exit status {console.returncode}", context,
                   console.stdout, console.stderr)
            expect(check_line(console.stdout, GEMM) == "FAILED", "GEMM not FAILED", context,
                   console.stdout)
            for name in OTHERS:
                expect(check_line(console.stdout, name) == "PASSED", f"{name} not PASSED",
                       context, console.stdout)
            expect(f"\n  {REASONS[fault]}\n  case 17\n" in console.stdout,
                   "reason and case missing from the console report", context, console.stdout)
            expect("faulty library: giving up\n" in console.stderr,
                   "the library's own message is not on standard error", context,
                   console.stderr)
            if fault == "hang":
                expect(time.monotonic() - started < 30, "the hang was not cut short", context)

            junit = subprocess.run([*command, "-r", "junit", "-o", report],
                                   env=environment(fault), capture_output=True, text=True,
                                   timeout=60)
            expect(junit.returncode == 101, f"exit status {junit.returncode} with -r junit",
                   context, junit.stderr)
            cases = read_junit(report)
            expect(sorted(cases) == sorted(CHECKS), "the JUnit report lacks a check", context,
                   cases)
            kind, message, text, system_err = cases[GEMM]
            expect(kind == "failure" and message == REASONS[fault],
                   "the GEMM check's JUnit failure", context, cases[GEMM])
            expect("case 17" in text, "the JUnit failure does not name the case", context, text)
            expect("faulty library: giving up" in (system_err or ""),
                   "the library's message is not in the GEMM check's system-err", context,
                   system_err)
            for name in OTHERS:
                expect(cases[name][0] is None, f"{name} did not pass in JUnit", context,
                       cases[name])
            suite = next(iter(junitparser.JUnitXml.fromfile(report)))
            expect(suite.tests == 3 and suite.failures == 1, "the JUnit suite's counts",
                   context, suite.tests, suite.failures)


def run_failing_fork():
    """No worker can start: one line and 101, never an abort."""
    result = subprocess.run([ARGS.vexa_tests], env=environment("fork"), capture_output=True,
                            text=True, timeout=60)
    expect(result.returncode == 101, f"exit status {result.returncode}", result.stderr)
    expect(result.stderr == "cannot start a worker process: Resource temporarily unavailable\n",
           "standard error", repr(result.stderr))
    expect(result.stdout == "", "a report without a run", result.stdout)


def run_broken_streams():
    """A reader that went away, or a closed or full standard error, fails the
    run with 101; it never ends on SIGPIPE or an abort."""
    # A pipe whose reader closed before the run: every write fails.
    read_end, write_end = os.pipe()
    os.close(read_end)
    result = subprocess.run([ARGS.vexa_tests], stdout=write_end, stderr=subprocess.PIPE,
                            text=True, timeout=60)
    os.close(write_end)
    expect(result.returncode == 101, f"closed pipe: exit status {result.returncode}")
    expect(result.stderr == "the report could not be written completely to standard output\n",
           "closed pipe: standard error", repr(result.stderr))

    # The GEMM check's library writes to standard error, which is closed or full.
    for name, stderr in (("closed", None), ("full", "/dev/full")):
        def broken_error(path=stderr):
            if path is None:
                os.close(2)
            else:
                os.dup2(os.open(path, os.O_WRONLY), 2)
        result = subprocess.run([ARGS.vexa_tests], env=environment("segv"),
                                stdout=subprocess.PIPE, stderr=None, text=True, timeout=60,
                                preexec_fn=broken_error)
        expect(result.returncode == 101, f"{name} standard error: exit status {result.returncode}")
        expect(check_line(result.stdout, GEMM) == "FAILED", f"{name} standard error: report",
               result.stdout)
        for check in OTHERS:
            expect(check_line(result.stdout, check) == "PASSED",
                   f"{name} standard error: report", result.stdout)


def wait_for_a_worker(process, context):
    children = f"/proc/{process.pid}/task/{process.pid}/children"
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        with open(children, encoding="ascii") as listing:
            if listing.read().strip():
                return
        expect(process.poll() is None, "the run ended before it started a worker", context)
        time.sleep(0.002)
    raise Failure(f"{context}: no worker within 30 s")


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
        time.sleep(chooser.uniform(0.0, 0.35))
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


# Damage that the GEMM check's library does to its process on case 17, and
# what the report then says of that check: its failure message (None: it
# passes), and a text its captured output holds. The checks after it pass
# whatever the damage, in any order, at one job and at two.
DAMAGE = {
    # Its own allocations fail; the checks after it start in a fresh worker.
    "rlimit": (..., None),
    "dup2-stdout": ("the check replaced its process's standard output (descriptor 1), which the "
                    "harness captures", None),
    "dup2-pipe": ("the check replaced descriptor 1023, its worker's pipe to the harness, so the "
                  "worker could not report it", None),
    # Neither the report file nor a descriptor the caller passed is there to reach.
    "descriptors": (None, None),
    "scribble": ("the check wrote into its worker's pipe to the harness, which then carried no "
                 "record", None),
    "flood": (None, "[the harness cut 208666624 bytes of this check's standard output here, "
                    "keeping the first and last 512 KiB]"),
    "sigstop": ("the check stopped its process with SIGSTOP", "faulty library: giving up"),
    "leak": (None, "the check left a process running: pid "),
    "leak-segv": ("the check stopped on signal SIGSEGV (segmentation fault)",
                  "the check left a process running: pid "),
}


def run_damage(fault):
    """The damage is filed on the GEMM check alone; the report is whole and
    parses; the run ends on its own, the time limit off, and leaves nothing
    running."""
    expected_message, expected_text = DAMAGE[fault]
    passed_in = os.path.join(ARGS.work_dir, "passed-in.log")
    for arguments in (["-j", "1"], ["-j", "2", "--order", "rand", "--rng-seed", "2"]):
        report = os.path.join(ARGS.work_dir, "report.xml")
        # A descriptor the caller passed, which no check may reach.
        with open(passed_in, "w", encoding="ascii") as passed:
            command = [ARGS.vexa_tests, *arguments, "--timeout", "0", "-r", "junit", "-o", report]
            context = f"{fault}: {' '.join(command)}"
            result = subprocess.run(command, env=environment(fault), capture_output=True,
                                    text=True, timeout=60, pass_fds=(passed.fileno(),))
        cases = read_junit(report)
        expect(sorted(cases) == sorted(CHECKS), "the report lacks a check", context, cases,
               result.stderr[:2000])
        kind, message, _, system_err = cases[GEMM]
        if expected_message is None:
            expect(kind is None, "the GEMM check did not pass", context, cases[GEMM])
        elif expected_message is not ...:
            expect(kind == "failure" and message == expected_message, "the GEMM check's failure",
                   context, cases[GEMM])
        captured = (system_err or "") + "".join(
            case.system_out or "" for suite in junitparser.JUnitXml.fromfile(report)
            for case in suite if case.name == GEMM)
        if expected_text is not None:
            expect(expected_text in captured, "the GEMM check's captured output", context,
                   captured[:2000])
        for name in OTHERS:
            expect(cases[name][0] is None, f"{name} was blamed", context, cases[name])
        expect(result.returncode == (0 if kind is None else 101),
               f"exit status {result.returncode}", context, result.stderr[:2000])
        with open(passed_in, encoding="ascii") as passed:
            expect(passed.read() == "", "a check wrote to the caller's descriptor", context)
        for pid in re.findall(r"left a process running: pid (\d+)", captured):
            expect(not os.path.exists(f"/proc/{pid}"), f"process {pid} still runs", context)


def run_with_sigchld_ignored():
    """A run started with SIGCHLD ignored, as some agents and daemons start
    programs, still sees its workers end and reports."""
    result = subprocess.run([ARGS.vexa_tests, "-j", "1"], capture_output=True, text=True,
                            timeout=60,
                            preexec_fn=lambda: signal.signal(signal.SIGCHLD, signal.SIG_IGN))
    expect(result.returncode == 0, f"exit status {result.returncode}", result.stderr)
    for name in CHECKS:
        expect(check_line(result.stdout, name) == "PASSED", f"{name} not PASSED", result.stdout)


def run_in_process_exit():
    """Under --in-process nothing stands between a check and exit: the run
    ends with 101 and a line naming the check, never with the status the
    check chose."""
    for fault in ("exit0", "exit3"):
        result = subprocess.run([ARGS.vexa_tests, "--in-process"], env=environment(fault),
                                capture_output=True, text=True, timeout=60)
        expect(result.returncode == 101, f"{fault}: exit status {result.returncode}",
               result.stderr)
        expect(f"the check {GEMM} ended the process with exit or quick_exit; the run has no "
               "report\n" in result.stderr, f"{fault}: the line naming the check",
               result.stderr)


def run_early_signals(repeats):
    """SIGTERM, or SIGKILL, at any moment of a run's first 30 ms leaves the -o
    file as it was or with a whole report: never empty, never cut short, and
    no other file beside it."""
    chooser = random.Random(20261217)
    report = os.path.join(ARGS.work_dir, "early.xml")
    before = "<previous report/>\n"
    for repeat in range(repeats):
        chosen = (signal.SIGTERM, signal.SIGKILL)[repeat % 2]
        with open(report, "w", encoding="ascii") as old:
            old.write(before)
        process = subprocess.Popen([ARGS.vexa_tests, "-r", "junit", "-o", report],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        time.sleep(chooser.uniform(0.0, 0.03))
        process.send_signal(chosen)
        _, err = process.communicate(timeout=30)
        context = f"repeat {repeat}, {chosen.name}, exit status {process.returncode}"
        with open(report, encoding="utf-8") as written:
            text = written.read()
        if text != before:
            cases = read_junit(report)
            expect(sorted(cases) == sorted(CHECKS), "a partial report", context, text, err)
        expect(os.listdir(ARGS.work_dir) == ["early.xml"], "files beside the report", context,
               os.listdir(ARGS.work_dir))


def run_soak_budget():
    """--soak-for 2s bounds the whole run, every check and the default
    workers, not each check: it ends after 2 s and well before the 4 s that
    three checks on two workers would take with a budget each, and every check
    says how many cases it examined."""
    started = time.monotonic()
    result = subprocess.run([ARGS.vexa_tests, "--soak-for", "2s"], capture_output=True,
                            text=True, timeout=60)
    wall = time.monotonic() - started
    expect(result.returncode == 0, f"exit status {result.returncode}", result.stderr)
    # 3 s and a half: the start-up and the last case of each check under a
    # sanitizer on a busy machine; a budget per check would take 4 s here.
    expect(2 <= wall <= 3.5, f"the run took {wall:.2f} s", result.stdout)
    for name in CHECKS:
        line = next((line for line in result.stdout.splitlines() if f"  {name}  " in line), "")
        expect(re.search(r"  \d+ cases examined$", line), f"{name} has no count", result.stdout)


def run_tap():
    """-r tap is read by prove, a TAP consumer nobody here wrote: a passing run
    passes, and a check that fails or crashes fails its test point, with its
    reason in the YAML block."""
    report = os.path.join(ARGS.work_dir, "report.tap")
    for fault, passes in ((None, True), ("exit3", False), ("segv", False)):
        env = environment(fault) if fault else dict(os.environ)
        run = subprocess.run([ARGS.vexa_tests, "-r", "tap", "-o", report], env=env,
                             capture_output=True, text=True, timeout=60)
        expect(run.returncode == (0 if passes else 101), f"{fault}: exit status {run.returncode}",
               run.stderr)
        proved = subprocess.run(["prove", "--exec", "cat", report], capture_output=True,
                                text=True, timeout=60)
        context = (fault, proved.stdout, proved.stderr)
        expect((proved.returncode == 0) == passes, "prove's verdict", *context)
        expect("Parse errors" not in proved.stdout, "prove could not parse the report", *context)
        with open(report, encoding="utf-8") as tap:
            text = tap.read()
        if not passes:
            expect(f"not ok 1 - {GEMM}\n" in text and REASONS[fault] in text
                   and '    - "case 17"\n' in text, "the failed test point", fault, text)


# Every scenario by name: each fault of REASONS and of DAMAGE is one.
SCENARIOS = {
    **{fault: lambda fault=fault: run_faulty_library(fault) for fault in REASONS},
    **{fault: lambda fault=fault: run_damage(fault) for fault in DAMAGE},
    "sigchld-ignored": run_with_sigchld_ignored,
    "in-process-exit": run_in_process_exit,
    "tap": run_tap,
    "soak-budget": run_soak_budget,
    "early-signal": lambda: run_early_signals(ARGS.repeats),
    "fork": run_failing_fork,
    "streams": run_broken_streams,
    "interrupt": lambda: run_interrupts(ARGS.repeats),
}


def main():
    os.makedirs(ARGS.work_dir, exist_ok=True)
    listing = subprocess.run([ARGS.vexa_tests, "--list-test-names-only"], capture_output=True,
                             text=True, timeout=60, check=True)
    CHECKS.extend(listing.stdout.split())
    OTHERS.extend(name for name in CHECKS if name != GEMM)
    if ARGS.scenario not in SCENARIOS:
        raise Failure(f"unknown scenario {ARGS.scenario}")
    SCENARIOS[ARGS.scenario]()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario")
    parser.add_argument("--vexa-tests", required=True)
    parser.add_argument("--fault-library", required=True)
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--repeats", type=int, default=100)
    ARGS = parser.parse_args()
    try:
        main()
    except Failure as failure:
        print(failure, file=sys.stderr)
        sys.exit(1)
