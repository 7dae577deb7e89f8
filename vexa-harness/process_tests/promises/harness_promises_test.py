"""Runs the harness's fixture programs, and vexa-tests, as whole processes and
checks what only a whole run shows: which checks a command line runs, the
time each report gives a check, checks that run at the same time or one after
another, the case count under --soak, and the one write of an Error line.

Usage: harness_promises_test.py SCENARIO --fixture PATH --first-fixture PATH
           --vexa-tests PATH --write-log PATH --work-dir DIR
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

import junitparser

from process_testing import CHECK_LINE, Failure, check_lines, each_at_once, expect

STEPS = ["steps::a", "steps::b", "steps::c", "steps::d"]
# A check line: its word, its time, then the name and what follows it, each
# after two spaces. A name may hold single spaces.


def run(program, arguments, **options):
    command = [program, *arguments]
    result = subprocess.run(command, capture_output=True, text=True, timeout=120, **options)
    result.context = " ".join(command)
    return result


def run_selection():
    """Each command line runs exactly its checks, each once, in table order."""
    fixture, real = ARGS.fixture, ARGS.vexa_tests
    # What "diagnostic::*" "~*gelu*" leaves of the real program's checks, as
    # its listing names them: a check added to its table joins the expectation.
    listing = run(real, ["--list-test-names-only"])
    expect(listing.returncode == 0, "the listing failed", listing.context, listing.stderr)
    names = listing.stdout.splitlines()
    diagnostic = [name for name in names if name.lower().startswith("diagnostic::")]
    kept = [name for name in diagnostic if "gelu" not in name.lower()]
    # Each item must matter: the wildcard leaves a check out, the exclusion another.
    expect(kept and len(diagnostic) < len(names) and len(kept) < len(diagnostic),
           "the selection no longer tells the wildcard and the exclusion apart", names)
    comma = "names::holds, a comma"
    rows = [
        # program, arguments, the checks that run, exit status, standard error (None: any)
        (fixture, ["names::plain", "names::plain"], ["names::plain"], 0, None),
        (fixture, ["names::plain,names::plain", "NAMES::PLAIN"], ["names::plain"], 0, None),
        (fixture, ["names::plain_too", "names::plain", "~names::plain_too"], ["names::plain"], 0,
         None),
        (fixture, ["names::*", "~names::plain_too"], [comma, "names::plain"], 0, None),
        (fixture, ["~names::plain_too", "names::*"], [comma, "names::plain"], 0, None),
        (fixture, ["exclude:names::plain_too,names::plain*"], ["names::plain"], 0, None),
        (fixture, ['"names::holds, a comma"'], [comma], 0, None),
        (fixture, ['names::plain,"names::holds, a comma"'], [comma, "names::plain"], 0, None),
        (fixture, ['~"names::holds, a comma"', "names::*"], ["names::plain", "names::plain_too"],
         0, None),
        # Unquoted, the comma cuts the argument into two items, neither a check.
        (fixture, ["names::holds, a comma"], [], 101,
         "no check matches 'names::holds'\nno check matches 'a comma'\n"),
        (real, ["diagnostic::*", "~*gelu*"], kept, 0, ""),
    ]
    for program, arguments, checks, status, error in rows:
        result = run(program, arguments)
        context = (result.context, result.stdout, result.stderr)
        expect(result.returncode == status, f"exit status {result.returncode}, not {status}",
               *context)
        ran = [name for _, _, name, _ in check_lines(result.stdout)]
        expect(ran == checks, f"ran {ran}, not {checks}", *context)
        expect(error is None or result.stderr == error, "standard error", *context)


def own_times(stderr):
    """Each time check's own measurement, in seconds, from what it printed."""
    return {name: int(nanoseconds) / 1e9
            for name, nanoseconds in re.findall(r"^(time::\w+) took ([0-9]+) ns$", stderr,
                                                re.MULTILINE)}


def run_times():
    """Every report gives a check the time it measured itself, in the report's
    unit; a quick check run after a slow one does not show the slow one's."""
    report = os.path.join(ARGS.work_dir, "report.xml")

    def from_check_lines(out):
        return {name: ms / 1000 for _, ms, name, _ in check_lines(out)}

    def from_duration_lines(out):
        return {name: float(seconds)
                for seconds, name in re.findall(r"^([0-9]+\.[0-9]{3}) s: (.+)$", out, re.MULTILINE)}

    def from_junit(_):
        return {case.name: case.time for suite in junitparser.JUnitXml.fromfile(report)
                for case in suite}

    def from_xml(_):
        root = ElementTree.parse(report).getroot()
        return {case.get("name"): float(case.find("OverallResult").get("durationInSeconds"))
                for case in root.iter("TestCase")}

    forms = [
        # the report, its options, each check's time in seconds as the report gives it
        ("check line (ms)", [], from_check_lines),
        ("-d yes (s)", ["-d", "yes"], from_duration_lines),
        ("JUnit time (s)", ["-r", "junit", "-o", report], from_junit),
        ("XML durationInSeconds (s)", ["-r", "xml", "-o", report], from_xml),
    ]
    # Rounding to the millisecond below; anything the harness adds around the
    # check, however loaded the machine, above.
    rounding, slack = 0.001, 1.0
    for form, options, reported_times in forms:
        # One job, the slow check first: a time counted from the worker's
        # start would give the quick check the slow one's.
        result = run(ARGS.fixture, ["time::long", "time::short", "-j", "1", *options])
        context = (form, result.context, result.stdout, result.stderr)
        expect(result.returncode == 0, f"exit status {result.returncode}", *context)
        own = own_times(result.stderr)
        expect(sorted(own) == ["time::long", "time::short"], "the checks' own times", *context)
        expect(own["time::long"] >= 0.2, "the slow check took less than it slept", *context)
        reported = reported_times(result.stdout)
        expect(sorted(reported) == sorted(own), f"times reported for {sorted(reported)}",
               *context)
        for name, seconds in own.items():
            expect(seconds - rounding <= reported[name] <= seconds + slack,
                   f"{name}: reported {reported[name]} s, measured {seconds} s", *context)
        expect(reported["time::short"] < own["time::long"] / 2,
               f"the quick check shows {reported['time::short']} s", *context)


def meeting_rows():
    one_cpu = {min(os.sched_getaffinity(0))}
    return [
        # options, CPUs the run may use (None: as the test's), each check's word, exit status
        (["-j", "2"], None, {"meet::left": "PASSED", "meet::right": "PASSED"}, 0),
        # -j 1 is one-at-a-time's. A run of the default cases has one worker; a soak's default job
        # count follows the CPUs the process may use.
        ([], None, {"meet::left": "FAILED", "meet::right": "PASSED"}, 101),
        (["--soak", "2"], None, {"meet::left": "PASSED", "meet::right": "PASSED"}, 0),
        (["--soak-for", "1s"], None, {"meet::left": "PASSED", "meet::right": "PASSED"}, 0),
        (["--soak", "2"], one_cpu, {"meet::left": "FAILED", "meet::right": "PASSED"}, 101),
    ]


def run_at_once():
    """Two checks that pass only while both run: they do at -j 2 and at a
    soak's default job count, and in a run of the default cases or on one CPU
    the first waits in vain. The rows run at the same time, as most of them
    wait."""
    rows = list(enumerate(meeting_rows()))
    if len(os.sched_getaffinity(0)) < 2:
        print("rows skipped: the default job count, as this process may use one CPU only")
        rows = [(number, row) for number, row in rows if "-j" in row[0] or row[1] is not None]
    each_at_once(run_meeting, rows)


def run_meeting(number, row):
    options, cpus, words, status = row
    folder = os.path.join(ARGS.work_dir, f"meeting-{number}")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    pin = (lambda: os.sched_setaffinity(0, cpus)) if cpus else None
    result = run(ARGS.fixture, ["meet::*", "--meeting-dir", folder, *options], preexec_fn=pin)
    context = (result.context, f"CPUs {cpus}", result.stdout, result.stderr)
    expect(result.returncode == status, f"exit status {result.returncode}, not {status}",
           *context)
    got = {name: word for word, _, name, _ in check_lines(result.stdout)}
    expect(got == words, f"outcomes {got}, not {words}", *context)


def read_steps(path):
    """The step log as {name: [(event, pid, nanoseconds)]}."""
    steps = {}
    with open(path, encoding="ascii") as log:
        for line in log:
            event, name, pid, nanoseconds = line.split()
            steps.setdefault(name, []).append((event, int(pid), int(nanoseconds)))
    return steps


def run_steps(options, log):
    if os.path.exists(log):
        os.remove(log)
    result = run(ARGS.fixture, ["steps::*", "--step-log", log, *options])
    context = (result.context, result.stdout, result.stderr)
    expect(result.returncode == 0, f"exit status {result.returncode}", *context)
    ran = [name for _, _, name, _ in check_lines(result.stdout)]
    expect(ran == STEPS, f"check lines for {ran}", *context)
    steps = read_steps(log)
    for name in STEPS:
        events = [event for event, _, _ in steps.get(name, [])]
        expect(events == ["start", "end"], f"{name} logged {events}", *context, steps)
    return steps


def run_one_at_a_time():
    """At -j 1 no check starts before the one before it ended."""
    steps = run_steps(["-j", "1"], os.path.join(ARGS.work_dir, "steps.txt"))
    spans = sorted((steps[name][0][2], steps[name][1][2], name) for name in STEPS)
    for (_, end, name), (start, _, following) in zip(spans, spans[1:]):
        expect(end <= start, f"{following} started before {name} ended", spans)


def run_once_each(runs):
    """At -j 3, run after run, every check runs exactly once."""
    log = os.path.join(ARGS.work_dir, "steps.txt")
    for number in range(runs):
        try:
            run_steps(["-j", "3"], log)
        except Failure as failure:
            raise Failure(f"run {number + 1} of {runs}: {failure}") from None


def run_wording():
    """Under --soak each check line counts the cases, one in the singular."""
    rows = [
        # options, what follows the name
        ([], []),
        (["--soak", "1"], ["1 case examined"]),
        (["--soak", "2"], ["2 cases examined"]),
    ]
    for options, following in rows:
        result = run(ARGS.fixture, ["cases::one", *options])
        context = (result.context, result.stdout, result.stderr)
        expect(result.returncode == 0, f"exit status {result.returncode}", *context)
        lines = check_lines(result.stdout)
        expect([(name, rest) for _, _, name, rest in lines] == [("cases::one", following)],
               f"the check line does not end with {following}", *context)


def read_writes(path):
    """The write log as [(pid, bytes)], in the order written."""
    with open(path, "rb") as log:
        data = log.read()
    writes = []
    while data:
        header, data = data.split(b"\n", 1)
        pid, size = map(int, header.split())
        writes.append((pid, data[:size]))
        data = data[size:]
    return writes


def run_one_write():
    """A check that returns an error writes its Error line in one piece, and
    nothing else, to standard error; the harness passes it on whole."""
    log = os.path.join(ARGS.work_dir, "writes.bin")
    line = b"Error: binding has no slices\n"
    for options in ([], ["-j", "1"]):
        if os.path.exists(log):
            os.remove(log)
        env = dict(os.environ, LD_PRELOAD=ARGS.write_log, VEXA_WRITE_LOG=log)
        # The address sanitizer's runtime wants to come first; the preloaded
        # library only wraps write(2).
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
        command = [ARGS.first_fixture, "fixture::returns_error", *options]
        process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        out, err = process.communicate(timeout=120)
        context = (" ".join(command), out.decode(), err.decode())
        expect(process.returncode == 101, f"exit status {process.returncode}", *context)
        expect(err == line, "the harness's standard error", *context)
        writes = read_writes(log) if os.path.exists(log) else []
        pieces = [data for pid, data in writes if pid != process.pid]
        expect(pieces == [line], f"the workers wrote {pieces} to standard error", *context)


def main():
    os.makedirs(ARGS.work_dir, exist_ok=True)
    scenarios = {
        "selection": run_selection,
        "times": run_times,
        "at-once": run_at_once,
        "one-at-a-time": run_one_at_a_time,
        "once-each": lambda: run_once_each(ARGS.runs),
        "wording": run_wording,
        "one-write": run_one_write,
    }
    if ARGS.scenario not in scenarios:
        raise Failure(f"unknown scenario {ARGS.scenario}")
    scenarios[ARGS.scenario]()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario")
    parser.add_argument("--fixture", required=True)
    parser.add_argument("--first-fixture", required=True)
    parser.add_argument("--vexa-tests", required=True)
    parser.add_argument("--write-log", required=True)
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--runs", type=int, default=200)
    ARGS = parser.parse_args()
    try:
        main()
    except Failure as failure:
        print(failure, file=sys.stderr)
        sys.exit(1)
