"""Runs vexa-tests with a library preloaded that damages the process of the
GEMM check, its streams, descriptors, pipe or limits, and checks that the
damage is filed on that check alone and the run still ends with a whole
report.

Usage: fault_damage_process_test.py SCENARIO --vexa-tests PATH --fault-library PATH --work-dir DIR
"""

import os
import re
import subprocess

import junitparser

import fault_testing
from fault_testing import ARGS, CHECKS, GEMM, OTHERS, environment, read_junit
from process_testing import expect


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
    # The worker dies while the process it left has not yet detached: found in
    # the worker's group, it is named all the same.
    "leak-late-segv": ("the check stopped on signal SIGSEGV (segmentation fault)",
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


# Every scenario by name: each fault of DAMAGE is one.
SCENARIOS = {fault: lambda fault=fault: run_damage(fault) for fault in DAMAGE}


if __name__ == "__main__":
    fault_testing.main(SCENARIOS)
