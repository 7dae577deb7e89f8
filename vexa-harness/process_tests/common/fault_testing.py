"""What the fault process tests share: the vexa-tests they run and its
checks, the environment that preloads the faulty library, how they read its
reports, and the command line and run of one scenario.

A script's command line: SCENARIO --vexa-tests PATH --fault-library PATH --work-dir DIR
[--repeats N]
"""

import argparse
import os
import shutil
import subprocess
import sys

import junitparser

from process_testing import Failure

GEMM = "diagnostic::tests::randomized_blas_gemm_matches_scalar_reference"
# Every check of vexa-tests, and all but the GEMM check, as its own listing
# names them (set in main): a check added to the table joins every scenario.
CHECKS = []
OTHERS = []
# The script's command line (set in main).
ARGS = argparse.Namespace()


def environment(fault):
    env = dict(os.environ)
    env["LD_PRELOAD"] = ARGS.fault_library
    env["VEXA_FAULT"] = fault
    # The sanitizers' runtimes want to be loaded first; the preloaded library
    # only replaces a few functions. A sanitizer that catches the planted SIGSEGV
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


def main(scenarios):
    """Runs the scenario the command line names, one of `scenarios`: exits 1
    with its failure on standard error when it does not hold."""
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario")
    parser.add_argument("--vexa-tests", required=True)
    parser.add_argument("--fault-library", required=True)
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--repeats", type=int, default=100)
    parser.parse_args(namespace=ARGS)
    try:
        # The scenario's own folder, emptied: what an earlier run left there
        # must not pass for this run's.
        shutil.rmtree(ARGS.work_dir, ignore_errors=True)
        os.makedirs(ARGS.work_dir)
        listing = subprocess.run([ARGS.vexa_tests, "--list-test-names-only"],
                                 capture_output=True, text=True, timeout=60, check=True)
        CHECKS.extend(listing.stdout.split())
        OTHERS.extend(name for name in CHECKS if name != GEMM)
        if ARGS.scenario not in scenarios:
            raise Failure(f"unknown scenario {ARGS.scenario}")
        scenarios[ARGS.scenario]()
    except Failure as failure:
        print(failure, file=sys.stderr)
        sys.exit(1)
