"""Runs a fixture whose checks leave a thread or an armed timer in their
worker, each followed at one job by a check that lasts a second, and checks
that what was left is reported on the check that left it, and never acts on
the check after it.

Usage: lingering_process_test.py SCENARIO --fixture PATH --work-dir DIR
"""

import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

from process_testing import expect, fixture_arguments, run_scenario

LAST = "linger::z_takes_a_second"


def run_lingering():
    rows = [
        # the check that leaves something, the note on it
        # A sanitizer's runtime may start a thread of its own with the check's.
        ("linger::thread_aborts",
         r"the check left \d+ threads? running; the harness ended its worker\n"),
        ("linger::thread_prints",
         r"the check left \d+ threads? running; the harness ended its worker\n"),
        ("linger::arms_a_timer", r"the check left 1 timer armed; the harness ended its worker\n"),
    ]
    for name, note in rows:
        command = [ARGS.fixture, "-j", "1", "-r", "junit", f"{name},{LAST}"]
        result = subprocess.run(command, capture_output=True, text=True, timeout=60)
        context = (" ".join(command), result.stdout, result.stderr)
        expect(result.returncode == 0, f"exit status {result.returncode}", *context)
        cases = {case.get("name"): case
                 for case in ElementTree.fromstring(result.stdout).iter("testcase")}
        expect(sorted(cases) == sorted([name, LAST]), "the report's checks", *context)
        expect(re.search(note, cases[name].findtext("system-err") or ""),
               "no note on the check that left it", *context)
        expect(not (cases[LAST].findtext("system-err") or "")
               and not (cases[LAST].findtext("system-out") or ""),
               "the check after it got what was left", *context)
        for case in cases.values():
            expect(case.find("failure") is None and case.find("error") is None,
                   f"{case.get('name')} was blamed", *context)


SCENARIOS = {"lingering": run_lingering}

if __name__ == "__main__":
    ARGS = fixture_arguments(SCENARIOS)
    sys.exit(run_scenario(SCENARIOS, ARGS.scenario))
