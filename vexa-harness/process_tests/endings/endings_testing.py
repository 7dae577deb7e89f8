"""What the endings process tests share: the endings fixture they run, how
they read its JUnit reports, and the command line and run of one scenario."""

import argparse
import subprocess
import sys

import junitparser

from process_testing import Failure, fixture_arguments, run_scenario

# A check that aborts, as its failure says.
ABORTED = "the check stopped on signal SIGABRT (aborted)"
# The script's command line (set in main).
ARGS = argparse.Namespace()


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


def main(scenarios):
    """Runs the scenario the command line names, one of `scenarios`, and exits
    with its status."""
    vars(ARGS).update(vars(fixture_arguments(scenarios)))
    sys.exit(run_scenario(scenarios, ARGS.scenario))
