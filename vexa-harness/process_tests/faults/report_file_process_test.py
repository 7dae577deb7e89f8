"""Runs vexa-tests with -o naming what a report file meets besides a plain
path (the run's own standard output or error, a folder that takes no new
file, a name a killed run left beside the report, symbolic links) and checks
what each run leaves.

Usage: report_file_process_test.py SCENARIO --vexa-tests PATH --fault-library PATH --work-dir DIR
"""

import os
import shutil
import signal
import subprocess
from dataclasses import dataclass

import fault_testing
from fault_testing import ARGS, CHECKS, environment, read_junit
from process_testing import Failure, expect, wait_for_a_worker

# Longer than a new report, so that a report written over it from its start
# leaves its end behind unless the file is cut to the new length.
OLD = "<previous report/>\n" * 200


@dataclass
class Link:
    target: str


class WholeReport:
    """Expected in a file: a whole new JUnit report of every check."""


WHOLE = WholeReport()


def expect_whole(text, context):
    copy = os.path.join(ARGS.work_dir, "read.xml")
    with open(copy, "w", encoding="utf-8") as written:
        written.write(text)
    try:
        cases = read_junit(copy)
    except Exception as error:  # a parser's own error: the text is no report
        cases = {"unreadable": error}
    os.remove(copy)
    expect(sorted(cases) == sorted(CHECKS), "not a whole report", context, text)


# --- The run's own standard output or error --------------------------------


@dataclass
class StreamCase:
    stream: int  # the stream the shell points at the file: 1 or 2
    redirection: str  # ">" or ">>"
    argument: str  # to -o, in the shell's script: "$1" is the file


STREAM_CASES = [
    StreamCase(1, ">", "/dev/stdout"),
    StreamCase(1, ">>", "/dev/stdout"),
    StreamCase(1, ">", "/dev/fd/1"),
    StreamCase(1, ">>", "/proc/self/fd/1"),
    StreamCase(2, ">", "/dev/stderr"),
    StreamCase(2, ">>", "/dev/fd/2"),
    StreamCase(1, ">>", '"$1"'),
]


def run_stream_case(case):
    """A shell writes a line to a file, runs vexa-tests with -o naming the
    stream the file is on, and writes another: the file holds both lines with
    the report between them (after what it held before, when appended to)."""
    context = f"{case.stream}{case.redirection} file, -o {case.argument}"
    file = os.path.join(ARGS.work_dir, "stream.txt")
    with open(file, "w", encoding="ascii") as earlier:
        earlier.write("earlier\n")
    s = case.stream
    script = (f'{{ echo header >&{s}; "$0" -r junit -o {case.argument}; status=$?; '
              f'echo footer >&{s}; }} {s}{case.redirection} "$1"; exit $status')
    result = subprocess.run(["sh", "-c", script, ARGS.vexa_tests, file], capture_output=True,
                            text=True, timeout=60)
    expect(result.returncode == 0, f"exit status {result.returncode}", context, result.stderr)
    with open(file, encoding="utf-8") as written:
        text = written.read()
    before = ("earlier\n" if case.redirection == ">>" else "") + "header\n"
    expect(text.startswith(before) and text.endswith("\nfooter\n"),
           "the caller's lines are gone", context, text)
    expect_whole(text[len(before):-len("footer\n")], context)


# --- A folder, before and after a run ----------------------------------------


@dataclass
class FolderCase:
    name: str
    before: dict  # name in the folder: its text or a Link; "{pid}" is the run's PID
    status: int
    after: dict  # as `before`; WHOLE: a whole new report
    error: str = ""  # on standard error; "{path}" is the -o path
    fault: str = ""  # what the preloaded library breaks
    killed: bool = False  # SIGKILL while the checks run, in a soak that lasts minutes


def with_pid(entries, pid):
    return {name.format(pid=pid): entry for name, entry in entries.items()}


def arrange(folder, entries):
    for name, entry in entries.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if isinstance(entry, Link):
            os.symlink(entry.target, path)
        else:
            with open(path, "w", encoding="ascii") as file:
                file.write(entry)


def folder_entries(folder):
    """Every file and link under `folder`, by its name there."""
    entries = {}
    for parent, folders, files in os.walk(folder):
        for name in folders + files:
            path = os.path.join(parent, name)
            if os.path.islink(path):
                entries[os.path.relpath(path, folder)] = Link(os.readlink(path))
            elif os.path.isfile(path):
                with open(path, encoding="utf-8") as file:
                    entries[os.path.relpath(path, folder)] = file.read()
    return entries


def run_folder_case(case):
    """Arranges a folder as `case.before`, runs vexa-tests with -o naming
    report.xml there, and checks the run's exit status and standard error and
    what the folder holds after it."""
    folder = os.path.join(ARGS.work_dir, case.name.replace(" ", "-"))
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    report = os.path.join(folder, "report.xml")
    soak = ["--soak", "100000"] if case.killed else []
    command = [ARGS.vexa_tests, *soak, "-r", "junit", "-o", report]
    env = environment(case.fault) if case.fault else None

    def arrange_before():
        # In the run's own process, which knows its PID.
        arrange(folder, with_pid(case.before, os.getpid()))

    process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True, preexec_fn=arrange_before)
    if case.killed:
        wait_for_a_worker(process, case.name)
        process.kill()
    _, err = process.communicate(timeout=60)
    context = f"{case.name}: exit status {process.returncode}"
    expect(process.returncode == case.status, "wrong exit status", context, err)
    expect(err == case.error.format(path=report), "standard error", context, err)
    after = with_pid(case.after, process.pid)
    entries = folder_entries(folder)
    expect(sorted(entries) == sorted(after), "the folder's names", context, sorted(entries))
    for name, expected in after.items():
        if expected is WHOLE:
            expect_whole(entries[name], f"{context}, {name}")
        else:
            expect(entries[name] == expected, f"{name} is not as expected", context,
                   entries[name])


REFUSED = "cannot open the report file '{path}': "
LOOP = REFUSED + "Too many levels of symbolic links\n"

# A folder that takes no new file: the old report stands until the new one is
# whole, then the new one is all the file holds.
READ_ONLY_FOLDER = [
    FolderCase("killed during the run", {"report.xml": OLD}, -signal.SIGKILL,
               {"report.xml": OLD}, fault="read-only-folder", killed=True),
    FolderCase("whole run", {"report.xml": OLD}, 0, {"report.xml": WHOLE},
               fault="read-only-folder"),
    FolderCase("no report yet", {}, 101, {}, REFUSED + "Permission denied\n",
               fault="read-only-folder"),
]

# Names a run killed between naming a replacing report and renaming it left.
STALE_NAMES = [
    FolderCase("stale name beside a report", {"report.xml": OLD, ".report.xml.{pid}": "stale"}, 0,
               {"report.xml": WHOLE, ".report.xml.{pid}": "stale"}),
    FolderCase("two stale names beside a report",
               {"report.xml": OLD, ".report.xml.{pid}": "stale", ".report.xml.{pid}.1": "stale"},
               0, {"report.xml": WHOLE, ".report.xml.{pid}": "stale",
                   ".report.xml.{pid}.1": "stale"}),
    FolderCase("stale name beside a first report", {".report.xml.{pid}": "stale"}, 0,
               {"report.xml": WHOLE, ".report.xml.{pid}": "stale"}),
]

# The report goes where the links lead, as a shell's `>` writes, and the links stay.
LINKS = [
    FolderCase("link to a report", {"report.xml": Link("old.xml"), "old.xml": OLD}, 0,
               {"report.xml": Link("old.xml"), "old.xml": WHOLE}),
    FolderCase("link to no file", {"report.xml": Link("new.xml")}, 0,
               {"report.xml": Link("new.xml"), "new.xml": WHOLE}),
    FolderCase("links to no file, read from their own folders",
               {"report.xml": Link("runs/latest.xml"), "runs/latest.xml": Link("7.xml")}, 0,
               {"report.xml": Link("runs/latest.xml"), "runs/latest.xml": Link("7.xml"),
                "runs/7.xml": WHOLE}),
    FolderCase("link to itself", {"report.xml": Link("report.xml")}, 101,
               {"report.xml": Link("report.xml")}, LOOP),
    FolderCase("links in a loop",
               {"report.xml": Link("other.xml"), "other.xml": Link("report.xml")}, 101,
               {"report.xml": Link("other.xml"), "other.xml": Link("report.xml")}, LOOP),
]


def run_all(function, cases):
    """Runs every case, then fails with what each case that failed says."""
    failures = []
    for case in cases:
        try:
            function(case)
        except Failure as failure:
            failures.append(str(failure))
    expect(not failures, "\n\n".join(failures))


SCENARIOS = {
    "standard-streams": lambda: run_all(run_stream_case, STREAM_CASES),
    "read-only-folder": lambda: run_all(run_folder_case, READ_ONLY_FOLDER),
    "stale-name": lambda: run_all(run_folder_case, STALE_NAMES),
    "links": lambda: run_all(run_folder_case, LINKS),
}


if __name__ == "__main__":
    fault_testing.main(SCENARIOS)
