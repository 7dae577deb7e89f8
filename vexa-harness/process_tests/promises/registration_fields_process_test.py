"""Runs a fixture with a registration for each field a unit-test harness
honours, and checks each field's effect on what runs, what the report says and
the exit status, in a worker and in-process alike.

Usage: registration_fields_process_test.py SCENARIO --fixture PATH --work-dir DIR
"""

import subprocess
import sys

from process_testing import check_lines, expect, fixture_arguments, run_scenario

NOT_RUNNABLE = ["fields::build_only", "fields::doc_test", "fields::expected_not_to_build"]
EXPECTED_FAILURES = ["fields::expected_failure_asserts",
                     "fields::expected_failure_returns_an_error"]
PASSED_BUT_EXPECTED_TO_FAIL = "the check passed, but it is registered as expected to fail"


def run(arguments):
    result = subprocess.run([ARGS.fixture, *arguments], capture_output=True, text=True,
                            timeout=60)
    result.context = " ".join([ARGS.fixture, *arguments])
    return result


def run_fields():
    """Each row: the arguments, each check's word in the report (in table
    order), the exit status, and a text the report holds."""
    rows = [
        # The default run: neither the skipped check nor those registered never
        # to run; the check expected to fail that passed fails the run.
        ([], [("PASSED", name) for name in EXPECTED_FAILURES[:1]]
         + [("FAILED", "fields::expected_failure_passes"), ("PASSED", EXPECTED_FAILURES[1]),
            ("PASSED", "fields::plain")], 101, PASSED_BUT_EXPECTED_TO_FAIL),
        # A check expected to fail passes by failing, however it fails.
        ([",".join(EXPECTED_FAILURES)], [("PASSED", name) for name in EXPECTED_FAILURES], 0,
         None),
        # A skipped check runs when a selection names it.
        (["fields::skipped"], [("PASSED", "fields::skipped")], 0, None),
        # One registered never to run is reported, never called, and fails nothing.
        ([",".join(NOT_RUNNABLE)], [("SKIPPED", name) for name in NOT_RUNNABLE], 0, None),
        (["-r", "junit", ",".join(NOT_RUNNABLE)], [], 0,
         'message="not run: the check is registered to be built and never run"'),
    ]
    for arguments, words, status, text in rows:
        for mode in ([], ["--in-process"]):
            result = run([*mode, *arguments])
            context = (result.context, result.stdout, result.stderr)
            expect(result.returncode == status, f"exit status {result.returncode}, not {status}",
                   *context)
            reported = [(word, name) for word, _, name, _ in check_lines(result.stdout)]
            expect(reported == words, f"the report's check lines: {reported}", *context)
            expect(text is None or text in result.stdout, f"the report lacks {text!r}",
                   *context)
            expect("a check that never runs ran" not in result.stderr + result.stdout,
                   "a check registered never to run was called", *context)


def run_listing():
    """A hidden registration (skipped, or never to run) is listed where a
    selection names or tags it, never among all checks; a skipped check's
    message stands under its name."""
    hidden = ["fields::build_only", "fields::doc_test", "fields::expected_not_to_build",
              "fields::skipped"]
    everything = run(["--list-tests"])
    for name in hidden:
        expect(f"  {name}\n" not in everything.stdout, f"{name} is listed among all checks",
               everything.stdout)
    result = run(["--list-tests", "[.]"])
    context = (result.stdout, result.stderr)
    expect(result.returncode == 0, f"exit status {result.returncode}", *context)
    expect("  fields::skipped\n      skipped: waits for the new tile layout\n" in result.stdout,
           "the skipped check's message", *context)
    listed = [line.strip() for line in result.stdout.splitlines() if line.startswith("  f")]
    expect(listed == hidden, f"the hidden checks listed: {listed}", *context)
    tags = run(["--list-tags", "*"])
    # Hidden: the skipped check and the three never run; expected to fail: three.
    expect("  4  [.]\n" in tags.stdout and "  3  [!shouldfail]\n" in tags.stdout,
           "the tags' counts", tags.stdout)


SCENARIOS = {"fields": run_fields, "listing": run_listing}

if __name__ == "__main__":
    ARGS = fixture_arguments(SCENARIOS)
    sys.exit(run_scenario(SCENARIOS, ARGS.scenario))
