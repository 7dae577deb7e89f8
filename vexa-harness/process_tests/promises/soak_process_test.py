"""Runs the soak fixture as a whole process: shards that share out a soak's
cases and the one that meets the fault planted at case 1234, the command each
failure names to replay it, soaking for a time budget, and the progress line
on a terminal and off it.

Usage: soak_process_test.py SCENARIO --fixture PATH --work-dir DIR
"""

import argparse
import os
import pty
import re
import select
import struct
import subprocess
import sys
import termios
import fcntl
import time

import junitparser

from process_testing import fixture_arguments, run_scenario, Failure, expect

PLANTED = "soak::fails_at_case_1234"
ABORTING = "soak::aborts_at_case_1234"
ABORTED = "the check stopped on signal SIGABRT (aborted)"
PASSING = "soak::passes"
ALSO_PASSING = "soak::also_passes"
# What the planted fault says, whichever shard or run meets it.
FAILURE = "assertion failed: numbered.number != planted"
CASE_LINE = re.compile(r"^  case 1234: size \d+$", re.MULTILINE)
SMALLEST = "smallest failing variant: size 1"
# Where a line on the terminal starts over, and where it is wiped to its end.
LINE_START = "\r"
ERASE = "\x1b[K"


def invoked_as():
    """The fixture as a person in its folder runs it, and as its replay lines name it."""
    return "./" + os.path.basename(ARGS.fixture)


def decoded(result):
    result.stdout = result.stdout.decode()
    result.stderr = result.stderr.decode()
    return result


def run(*arguments):
    """The fixture's run, from its own folder, its output decoded as written:
    text mode would turn the progress line's carriage returns into line feeds."""
    return decoded(subprocess.run([invoked_as(), *arguments], capture_output=True, timeout=240,
                                  cwd=os.path.dirname(ARGS.fixture)))


def check_line(out, name):
    """The check line of `name` in a console report, split at its double spaces."""
    for line in out.splitlines():
        fields = re.split(r" {2,}", line.strip())
        if len(fields) >= 3 and fields[2] == name:
            return fields
    return None


def examined(fields):
    match = re.fullmatch(r"(\d+) cases? examined", fields[-1])
    expect(match is not None, "the check line does not count its cases", fields)
    return int(match.group(1))


def milliseconds(fields):
    return float(fields[1].split()[0])


def failure_block(out):
    """The failure's lines, from its message to the blank line that ends it."""
    start = out.find("explicitly with message:\n")
    expect(start >= 0, "no failure in the report", out)
    return out[start:out.find("\n\n", start)].splitlines()[1:]


def replay(block):
    """The block's replay line run as printed, by a shell, where the run ran."""
    lines = [line.strip() for line in block if line.strip().startswith("replay: ")]
    expect(len(lines) == 1, "not one replay line", block)
    return decoded(subprocess.run(["sh", "-c", lines[0][len("replay: "):]], capture_output=True,
                                  timeout=240, cwd=os.path.dirname(ARGS.fixture)))


def scenario_shards():
    """--shard I/N walks every case whose number modulo N is I, so the four
    shards of --soak 20 walk 500 cases each, and only shard 2 meets case 1234;
    its failure ends with the command that replays it, and that command meets
    the same failure."""
    owner = 1234 % 4
    for index in range(4):
        shard = f"{index}/4"
        result = run(PLANTED, "--soak", "20", "--shard", shard)
        context = (f"--shard {shard}", result.stdout, result.stderr)
        fields = check_line(result.stdout, PLANTED)
        expect(fields is not None, "no check line", *context)
        expect(fields[3] == f"shard {shard}", "the check line does not name the shard", *context)
        if index != owner:
            expect(result.returncode == 0 and fields[0] == "PASSED", "a shard without the fault failed",
                   *context)
            expect(examined(fields) == 500, "a shard's count of cases", *context)
            continue
        expect(result.returncode == 101 and fields[0] == "FAILED", "the owning shard passed", *context)
        # Cases 2, 6, ... 1234: the owner's 309th case is the planted one.
        expect(examined(fields) == 309, "the owning shard's count of cases", *context)
        block = failure_block(result.stdout)
        expect(block[0] == f"  {FAILURE}" and CASE_LINE.match(block[1])
               and block[2] == f"  {SMALLEST}", "the failure, its case and its variant", *context)
        expect(block[3] == f"  replay: {invoked_as()} {PLANTED} --soak 13 --case 1234",
               "the replay line, after the variant's", *context)
        replayed = replay(block)
        expect(replayed.returncode == 101, "the replay passed", replayed.stdout)
        expect(failure_block(replayed.stdout) == block, "the replay's failure differs", block,
               replayed.stdout)
        fields = check_line(replayed.stdout, PLANTED)
        expect(examined(fields) == 1, "the replay walks one case", replayed.stdout)

    # The JUnit report names the shard in its suite's properties and keeps the
    # check's own name.
    report = os.path.join(ARGS.work_dir, "shard.xml")
    result = run(PLANTED, "--soak", "20", "--shard", "2/4", "-r", "junit", "-o", report)
    expect(result.returncode == 101, "the JUnit run passed", result.stderr)
    suite = next(iter(junitparser.JUnitXml.fromfile(report)))
    properties = {prop.name: prop.value for prop in suite.properties()}
    expect(properties == {"shard": "2/4"}, "the suite's properties", properties)
    expect([case.name for case in suite] == [PLANTED], "the test case's name",
           [case.name for case in suite])

    # A worker that dies on the planted case names it and its replay too.
    result = run(ABORTING, "--soak", "20", "--shard", "2/4")
    block = failure_block(result.stdout)
    replay_line = f"  replay: {invoked_as()} {ABORTING} --soak 13 --case 1234"
    expect(result.returncode == 101 and block == [f"  {ABORTED}", "  case 1234", replay_line],
           "the dead worker's failure", result.stdout)
    replayed = replay(block)
    expect(failure_block(replayed.stdout) == block, "the dead worker's replay", replayed.stdout)

    # The whole soak meets it too, and a budget that reaches it names the
    # smallest soak factor holding it; a default run never gets that far.
    for arguments in (["--soak", "20"], ["--soak-for", "120s"]):
        result = run(PLANTED, *arguments)
        block = failure_block(result.stdout)
        expect(result.returncode == 101 and block[3].endswith(" --soak 13 --case 1234"),
               "the replay line of an unsharded run", arguments, result.stdout)
    result = run(PLANTED)
    expect(result.returncode == 0 and "replay:" not in result.stdout,
           "a default run meets the planted case", result.stdout)
    # Without shrinking the failure has no variant line, and its replay
    # repeats --no-shrink: it meets the failure line for line.
    result = run(PLANTED, "--soak", "13", "--shard", "0/2", "--no-shrink")
    block = failure_block(result.stdout)
    expect(block[-1].endswith(f" {PLANTED} --soak 13 --case 1234 --no-shrink")
           and SMALLEST not in result.stdout, "the replay line without a variant line",
           result.stdout)
    replayed = replay(block)
    expect(failure_block(replayed.stdout) == block, "the replay without shrinking", block,
           replayed.stdout)


def scenario_budget():
    """--soak-for is the whole run's budget: a check alone runs all of it, past
    its default cases; checks one after another or side by side share it,
    each its part of what is left as it starts, by the rounds of checks still
    ahead of each worker; the run ends within the budget plus one case a
    check, with generous slack for a busy machine."""
    started = time.monotonic()
    result = run(PASSING, "--soak-for", "2s")
    wall = time.monotonic() - started
    expect(result.returncode == 0, "the run failed", result.stdout, result.stderr)
    fields = check_line(result.stdout, PASSING)
    expect(milliseconds(fields) >= 1900, "the check stopped well before the budget", result.stdout)
    expect(wall < 2 + 30, f"the run took {wall:.1f} s", result.stdout)
    expect(examined(fields) > 100, "the budget did not carry past the default cases", result.stdout)

    # One after another, each check gets half; together they stay within it.
    result = run(ALSO_PASSING, PASSING, "--soak-for", "2s", "-j", "1", "--shard", "1/3")
    expect(result.returncode == 0, "the run failed", result.stdout, result.stderr)
    times = []
    for name in (ALSO_PASSING, PASSING):
        fields = check_line(result.stdout, name)
        times.append(milliseconds(fields))
        expect(fields[3] == "shard 1/3" and examined(fields) > 0,
               f"{name} under a shared budget", result.stdout)
    expect(800 <= times[0] <= 1100 and sum(times) <= 2000 + 100,
           "the checks did not share the budget", times, result.stdout)

    # Three checks on two workers: the rounds ahead of each worker are two as
    # the first two start side by side, so each gets half; the third gets
    # what is left as the first ends, about the other half. A share that
    # counted only the checks still to start would give the second the whole
    # budget. Shard 1/2 walks no case 1234.
    started = time.monotonic()
    result = run(ALSO_PASSING, PLANTED, PASSING, "--soak-for", "4s", "-j", "2", "--shard", "1/2")
    wall = time.monotonic() - started
    expect(result.returncode == 0, "the run failed", result.stdout, result.stderr)
    times = [milliseconds(check_line(result.stdout, name))
             for name in (ALSO_PASSING, PLANTED, PASSING)]
    expect(all(1500 <= ms <= 2600 for ms in times[:2]) and 1000 <= times[2] <= 2600,
           "three checks on two workers did not get half the budget each", times, result.stdout)
    expect(wall < 4 + 30, f"the run took {wall:.1f} s", result.stdout)

    # In this process too.
    result = run(ALSO_PASSING, PASSING, "--soak-for", "2s", "--in-process")
    times = [milliseconds(check_line(result.stdout, name)) for name in (ALSO_PASSING, PASSING)]
    expect(result.returncode == 0 and 800 <= times[0] <= 1100 and sum(times) <= 2000 + 100,
           "the checks did not share the budget in this process", times, result.stdout)


def read_terminal(command, columns=100):
    """Runs `command` with standard output and error on a pseudo-terminal, and
    returns everything written there."""
    controller, terminal = pty.openpty()
    fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
    # No output processing: the bytes read are the bytes written, as on a pipe.
    attributes = termios.tcgetattr(terminal)
    attributes[1] &= ~termios.OPOST
    termios.tcsetattr(terminal, termios.TCSANOW, attributes)
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=terminal, stderr=terminal)
    os.close(terminal)
    written = b""
    while True:
        ready, _, _ = select.select([controller], [], [], 240)
        expect(ready, "the run wrote nothing for minutes", written)
        try:
            chunk = os.read(controller, 65536)
        except OSError:  # the terminal's last holder closed it
            break
        if not chunk:
            break
        written += chunk
    os.close(controller)
    expect(process.wait(timeout=240) == 0, "the run failed", written)
    return written.decode()


def without_times(report):
    report = re.sub(r" +\d+\.\d{3} ms  ", " <ms>  ", report)
    return re.sub(r"\d+ cases examined", "<n> cases examined", report)


def scenario_progress():
    """On a terminal a run of more than a second shows one line, rewritten in
    place, cut to the terminal's width less one column, and erased before the
    report; off a terminal it writes nothing, and the report is the same
    either way."""
    plain = run(PASSING, "--soak-for", "2s", "--progress", "never")
    expect(plain.returncode == 0 and plain.stderr == "", "the run without progress", plain.stderr)
    report = without_times(plain.stdout)

    shown = read_terminal([ARGS.fixture, PASSING, "--soak-for", "2s"])
    drawn = re.findall(r"\r([^\r\x1b]*)\x1b\[K", shown)
    expect(drawn, "no progress line on a terminal", repr(shown))
    pattern = r"0/1 done \| passes \d+ cases \d+/s \d+s left|1/1 done"
    expect(all(re.fullmatch(pattern, line) for line in drawn[:-1]), "the line's text", drawn)
    expect(any(line.startswith("0/1 done") for line in drawn), "no running check shown", drawn)
    # The last is the erasure, and the report follows it alone.
    erased = shown.rfind(LINE_START + ERASE)
    expect(drawn[-1] == "" and erased >= 0, "the line is not erased", repr(shown))
    expect(without_times(shown[erased + len(LINE_START + ERASE):]) == report,
           "the report after the line", repr(shown), report)
    expect("\n" not in shown[:erased], "the line is not one line", repr(shown))
    expect(all(len(line) <= 99 for line in drawn), "wider than the terminal", drawn)

    # A terminal one column wide: the line keeps its one column free, so it
    # shows nothing, and the report still follows the erasure alone.
    shown = read_terminal([ARGS.fixture, PASSING, "--soak-for", "2s"], columns=1)
    drawn = re.findall(r"\r([^\r\x1b]*)\x1b\[K", shown)
    erased = shown.rfind(LINE_START + ERASE)
    expect(drawn and all(line == "" for line in drawn), "a line on a terminal one column wide",
           drawn)
    expect(without_times(shown[erased + len(LINE_START + ERASE):]) == report,
           "the report after the line on one column", repr(shown), report)

    # Nothing on the terminal but the report when the run is short or the
    # line is turned off.
    for arguments in ([PASSING], [PASSING, "--soak-for", "2s", "--progress", "never"]):
        shown = read_terminal([ARGS.fixture, *arguments])
        expect(LINE_START not in shown and ERASE not in shown, "a line drawn", arguments,
               repr(shown))

    # Off a terminal: nothing by default, the line with --progress always;
    # standard output is the report in both.
    for progress, drawn_expected in (("auto", False), ("always", True)):
        result = run(PASSING, "--soak-for", "2s", "--progress", progress)
        expect(without_times(result.stdout) == report, "the report", progress, result.stdout)
        expect((ERASE in result.stderr) == drawn_expected, "standard error", progress,
               repr(result.stderr))
        if drawn_expected:
            expect(result.stderr.endswith(LINE_START + ERASE), "the line is not erased",
                   repr(result.stderr))


SCENARIOS = {"shards": scenario_shards, "budget": scenario_budget, "progress": scenario_progress}


if __name__ == "__main__":
    ARGS = fixture_arguments(SCENARIOS)
    sys.exit(run_scenario(SCENARIOS, ARGS.scenario))
