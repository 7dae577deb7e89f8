"""Runs vexa-tests with a library preloaded that breaks the process from inside
the GEMM check, and checks that every report still names each check with its
own outcome; and that a run with no workers, broken streams, SIGCHLD ignored,
a check that exits in-process, a soak budget or the TAP reporter still ends
as it should, and that the TAP report's YAML reads back whatever the failure
text holds.

Usage: fault_process_test.py SCENARIO --vexa-tests PATH --fault-library PATH --work-dir DIR
"""

import os
import re
import signal
import subprocess
import time

import junitparser
import yaml

import fault_testing
from fault_testing import ARGS, CHECKS, GEMM, OTHERS, check_line, environment, read_junit
from process_testing import each_at_once, end_with_signal, expect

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


def run_faulty_library(fault):
    """The GEMM check alone fails, with the right reason and case, at one job
    and the default, in table order and shuffled; the others pass."""
    orders = [[]] + [["--order", "rand", "--rng-seed", str(seed)] for seed in (1, 2, 3)]
    if fault == "hang":
        # Each of its runs waits out the time limit: one shuffled order is
        # enough to show that the kill names the check that hung.
        orders = orders[:2]
    # All at once: the hang's runs spend their time waiting out the limit.
    combinations = [(jobs, order) for jobs in ([], ["-j", "1"]) for order in orders]
    each_at_once(check_faulty_run, [(fault, jobs, order, number)
                                    for number, (jobs, order) in enumerate(combinations)])


def check_faulty_run(fault, jobs, order, number):
    """One command line of run_faulty_library, console then JUnit report."""
    report = os.path.join(ARGS.work_dir, f"report-{number}.xml")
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
    expect(suite.tests == len(CHECKS) and suite.failures == 1, "the JUnit suite's counts",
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


# A name to invoke vexa-tests by, which its replay line repeats: spaces, ": ",
# "#", quotes, a backslash, ESC, a byte outside UTF-8 and a character inside
# it, and YAML's document marks, each of which a YAML reader misreads unless
# the TAP report escapes it.
ODD_NAME = b"./odd dir: #1 \"q\" 'q' \\ \x1b[31m \xff \xc3\xa9 --- .../vexa-tests"

# The lines of each YAML block as Perl's TAP::Parser, which prove runs on,
# reads them from a process: each line in hex of its UTF-8, a blank line after
# each block.
PERL_YAML_LINES = r"""
use Encode;
use TAP::Parser;
my $parser = TAP::Parser->new({exec => ["cat", $ARGV[0]]});
while (my $result = $parser->next) {
  next unless $result->is_yaml;
  print unpack("H*", Encode::encode_utf8($_)), "\n" for @{$result->data->{lines}};
  print "\n";
}
"""


def yaml_text(raw):
    """What a YAML reader gives back for the bytes `raw`, PyYAML and Perl's
    TAP::Parser (which decodes a stream from a process) alike: its text, and a
    byte outside UTF-8 as the character of that byte's number."""
    text = raw.decode("utf-8", "surrogateescape")
    return "".join(chr(ord(c) - 0xDC00) if "\udc80" <= c <= "\udcff" else c for c in text)


def yaml_blocks(report):
    """Each YAML block of the TAP report `report` (bytes), read by PyYAML."""
    blocks, block = [], None
    for line in report.split(b"\n"):
        if line == b"  ---":
            block = []
        elif block is not None and line == b"  ...":
            try:
                blocks.append(yaml.safe_load(b"\n".join(block)))
            except yaml.YAMLError as error:
                expect(False, "PyYAML could not read a YAML block", error, report)
            block = None
        elif block is not None:
            block.append(line[2:])
    return blocks


def run_tap_yaml():
    """A failure whose replay line holds every byte YAML cannot take as it is,
    from the name vexa-tests was invoked by, is read back whole by prove, every
    test point after it too, and line for line by Perl's and a strict YAML
    reader (PyYAML)."""
    report = os.path.join(ARGS.work_dir, "report.tap")
    run = subprocess.run([ODD_NAME, "--soak", "2", "-r", "tap", "-o", report],
                         executable=ARGS.vexa_tests, env=environment("segv"),
                         capture_output=True, timeout=60)
    expect(run.returncode == 101, f"exit status {run.returncode}", run.stderr)
    with open(report, "rb") as tap:
        text = tap.read()
    # The replay line names the program as a shell word, in single quotes.
    shell_word = b"'" + ODD_NAME.replace(b"'", b"'\\''") + b"'"
    lines = [REASONS["segv"].encode(), b"case 17",
             b"replay: " + shell_word + b" " + GEMM.encode() + b" --case 17"]

    proved = subprocess.run(["prove", "--exec", "cat", report], capture_output=True, text=True,
                            timeout=60)
    context = (proved.stdout, proved.stderr, text)
    expect(proved.returncode != 0 and "Parse errors" not in proved.stdout and
           proved.stderr == "", "prove could not read the report", *context)
    expect(f"Failed 1/{len(CHECKS)} subtests" in proved.stdout
           and f"Tests={len(CHECKS)}," in proved.stdout, "prove did not see every test point",
           *context)

    perl = subprocess.run(["perl", "-e", PERL_YAML_LINES, report], capture_output=True,
                          text=True, timeout=60)
    expect(perl.returncode == 0, "TAP::Parser could not read the report", perl.stderr)
    texts = [yaml_text(line) for line in lines]
    read = [bytes.fromhex(line).decode("utf-8")
            for line in perl.stdout.split("\n\n")[0].splitlines()]
    expect(read == texts, "TAP::Parser's lines", read, texts, perl.stderr)

    blocks = yaml_blocks(text)
    expect(len(blocks) == 1, "one YAML block", blocks)
    expect(list(blocks[0]) == ["message", "lines", "severity", "at"], "the block's keys",
           blocks[0])
    expect(blocks[0]["message"] == REASONS["segv"] and blocks[0]["severity"] == "fail",
           "the block's message and severity", blocks[0])
    expect(blocks[0]["lines"] == texts, "PyYAML's lines", blocks[0]["lines"], texts)


def run_escaped_group():
    """A check that moves its worker out of the process group the harness
    ends is still ended: by its time limit, with the run going on to its
    report, or by an interrupt, with 128 + the signal; the run never hangs."""
    env = environment("setpgid-hang")
    started = time.monotonic()
    limited = subprocess.run([ARGS.vexa_tests, "--timeout", "1", "-j", "1"], env=env,
                             capture_output=True, text=True, timeout=60)
    expect(limited.returncode == 101, f"time limit: exit status {limited.returncode}",
           limited.stdout, limited.stderr)
    expect(check_line(limited.stdout, GEMM) == "FAILED", "time limit: GEMM not FAILED",
           limited.stdout)
    expect("\n  the check ran past its time limit of 1 s\n  case 17\n" in limited.stdout,
           "time limit: the reason and case", limited.stdout)
    for name in OTHERS:
        expect(check_line(limited.stdout, name) == "PASSED", f"time limit: {name} not PASSED",
               limited.stdout)
    expect(time.monotonic() - started < 30, "time limit: the run was not cut short")

    process = subprocess.Popen([ARGS.vexa_tests, "--timeout", "0", "-j", "1"], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    # The GEMM check reaches its faulty call within a second, even under a sanitizer.
    time.sleep(1.5)
    out, err = end_with_signal(process, signal.SIGTERM, 5, "interrupt")
    expect(process.returncode == 128 + signal.SIGTERM, f"interrupt: exit status "
           f"{process.returncode}", out, err)


def run_crashing_variant():
    """A case that fails an assertion, whose smaller variants crash while it
    shrinks, is reported with its own failure, in a worker and in-process:
    the crash is no smaller form of it, and never costs the report."""
    assertion = "assertion failed: (observed - scalar).abs() <= 2.0e-5"
    for mode in ([], ["--in-process"]):
        result = subprocess.run([ARGS.vexa_tests, *mode], env=environment("wrong-then-segv"),
                                capture_output=True, text=True, timeout=60)
        context = (mode, result.stdout, result.stderr)
        expect(result.returncode == 101, f"exit status {result.returncode}", *context)
        expect(check_line(result.stdout, GEMM) == "FAILED", "GEMM not FAILED", *context)
        expect(f"\n  {assertion}\n  case 17: " in result.stdout, "the case's own failure", *context)
        expect("SIGSEGV" not in result.stdout, "a variant's crash took the case's place", *context)
        for name in OTHERS:
            expect(check_line(result.stdout, name) == "PASSED", f"{name} not PASSED", *context)


# Every scenario by name: each fault of REASONS is one.
SCENARIOS = {
    **{fault: lambda fault=fault: run_faulty_library(fault) for fault in REASONS},
    "sigchld-ignored": run_with_sigchld_ignored,
    "in-process-exit": run_in_process_exit,
    "tap": run_tap,
    "tap-yaml": run_tap_yaml,
    "soak-budget": run_soak_budget,
    "crashing-variant": run_crashing_variant,
    "escaped-group": run_escaped_group,
    "fork": run_failing_fork,
    "streams": run_broken_streams,
}


if __name__ == "__main__":
    fault_testing.main(SCENARIOS)
