"""Runs vexa-tests against the world outside on its bad days: a reader that
stops reading, a terminal stopped with Ctrl-S, a report path that is no file,
a standard stream closed before the run, a check that takes the harness's own
descriptors, a /proc of another PID namespace, an interrupt after the allowed
failures, two runs writing one report, a file-size limit. No write, open or
wait of the run may hold it, and what it reports must be true.

Usage: held_output_process_test.py SCENARIO --vexa-tests PATH --fault-library PATH --work-dir DIR
"""

import os
import pty
import resource
import signal
import socket
import subprocess
import sys
import termios
import threading
import time
from dataclasses import dataclass

import fault_testing
from fault_testing import ARGS, CHECKS, GEMM, OTHERS, environment, read_junit
from process_testing import (Failure, check_lines, end_with_signal, expect, full_pipe,
                             wait_for_a_worker)

INTERRUPTS = [signal.SIGTERM, signal.SIGINT, signal.SIGHUP]
# The exit status ctest takes for a scenario this machine cannot run.
SKIPPED = 77


def held_fifo(path):
    """A FIFO at `path` whose reader holds it open and never reads, its buffer
    full: the descriptors to close when done."""
    os.mkfifo(path)
    reader = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    writer = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
    try:
        while True:
            os.write(writer, b"x" * 65536)
    except BlockingIOError:
        pass
    return reader, writer


def wait_for_end(process, within, context):
    """The run's exit status once it ends, within `within` seconds, or a failure."""
    try:
        return process.wait(timeout=within)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        raise Failure(f"{context}: the run did not end within {within} s") from None


# --- 1: after the first signal no write waits --------------------------------


def run_signal_into_full_output():
    """A signal while the checks soak, with the report's place full: standard
    output and error one pipe nobody reads (`2>&1 | reader`), or -o a FIFO
    whose reader holds it and does not read. The run ends at once with 128 +
    the signal, not when the reader goes."""
    for sent in INTERRUPTS:
        for place in ("2>&1 into a full pipe", "-o a held FIFO"):
            context = f"{sent.name}, {place}"
            held = []
            if place.startswith("-o"):
                fifo = os.path.join(ARGS.work_dir, f"held-{sent.name}.fifo")
                held = held_fifo(fifo)
                arguments, stdout, stderr = ["-o", fifo], subprocess.DEVNULL, subprocess.PIPE
            else:
                held = full_pipe()
                arguments, stdout, stderr = [], held[1], held[1]
            process = subprocess.Popen([ARGS.vexa_tests, "--soak-for", "20s", *arguments],
                                       stdout=stdout, stderr=stderr)
            try:
                wait_for_a_worker(process, context)
                time.sleep(0.3)
                process.send_signal(sent)
                status = wait_for_end(process, 5, context)
                err = process.stderr.read().decode() if process.stderr else ""
            finally:
                for fd in held:
                    os.close(fd)
            expect(status == 128 + sent, f"{context}: exit status {status}", err)
            if place.startswith("-o"):
                expect(f"the report could not be written completely to '{fifo}'" in err,
                       f"{context}: the lost report is not named", err)


# --- 2: the progress line never holds the loop -------------------------------


def stopped_terminal():
    """A pseudo-terminal whose output is stopped, as Ctrl-S stops it: the
    slave's descriptor to write to, and the master's."""
    master, slave = pty.openpty()
    attributes = termios.tcgetattr(slave)
    attributes[0] |= termios.IXON
    termios.tcsetattr(slave, termios.TCSANOW, attributes)
    os.write(master, b"\x13")  # Ctrl-S, read by the line discipline
    return slave, master


def drain(fd):
    """Reads `fd` to its end in a thread of its own: the stream takes again."""
    def read_all():
        try:
            while os.read(fd, 65536):
                pass
        except OSError:
            pass
    thread = threading.Thread(target=read_all, daemon=True)
    thread.start()
    return thread


def run_progress_into_held_stream():
    """A check that hangs under --timeout 2, the progress line drawn into a
    stream that takes nothing: a terminal stopped with Ctrl-S (drawn there by
    default) or a full pipe (--progress always). The time limit acts on time
    while the stream is held: once it takes again (Ctrl-Q, a reader), the
    hang is FAILED at about 2 s, not at the time the stream was held. SIGTERM
    ends such a run at once."""
    rows = [
        # what, the stream, the extra arguments
        ("a terminal stopped with Ctrl-S", stopped_terminal, []),
        ("a full pipe", full_pipe, ["--progress", "always"]),
    ]
    for what, stream, arguments in rows:
        terminal = stream is stopped_terminal
        for ending in ("time limit", "SIGTERM"):
            context = f"{what}, {ending}"
            held = stream()
            process = subprocess.Popen(
                [ARGS.vexa_tests, "--timeout", "2", *arguments], env=environment("hang"),
                stdout=subprocess.PIPE, stderr=held[0] if terminal else held[1])
            try:
                # Past the progress line's quiet first second: it is drawn.
                time.sleep(1.5)
                if ending == "SIGTERM":
                    end_with_signal(process, signal.SIGTERM, 3, context)
                    expect(process.returncode == 128 + signal.SIGTERM,
                           f"{context}: exit status {process.returncode}")
                    continue
                # Held well past the time limit, then taking again.
                time.sleep(6)
                if terminal:
                    os.write(held[1], b"\x11")  # Ctrl-Q
                drain(held[1] if terminal else held[0])
                out, _ = process.communicate(timeout=30)
                expect(process.returncode == 101, f"{context}: exit status {process.returncode}")
                lines = {name: (word, ms) for word, ms, name, _ in check_lines(out.decode())}
                word, ms = lines.get(GEMM, (None, 0))
                expect(word == "FAILED" and ms < 5000,
                       f"{context}: the hang is not failed at its time limit", out.decode())
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
                raise Failure(f"{context}: the run did not end") from None
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait()
                for fd in held:
                    os.close(fd)


# --- 3 and 4: report paths that are no file to wait for ----------------------


@dataclass
class PlaceCase:
    what: str
    output: str  # -o's argument
    shell: str  # the shell's redirections around the run
    status: int
    error: str  # a line standard error must hold ("" when it cannot be read)
    checks_run: bool


def place_cases(socket_path):
    refused = "cannot open the report file '{}': No such device or address"
    return [
        PlaceCase("a UNIX socket", socket_path, "", 101, refused.format(socket_path), False),
        # setsid: a session without a controlling terminal.
        PlaceCase("/dev/tty without a terminal", "/dev/tty", "", 101,
                  refused.format("/dev/tty"), False),
        # Without a descriptor 3 of the caller's, the number is the run's own.
        PlaceCase("/dev/fd/3 the caller does not have", "/dev/fd/3", "", 101,
                  refused.format("/dev/fd/3"), False),
        PlaceCase("/dev/stdout, standard output closed", "/dev/stdout", ">&-", 101,
                  "the report could not be written completely to '/dev/stdout'", True),
        PlaceCase("/dev/fd/1, standard output closed", "/dev/fd/1", ">&-", 101,
                  "the report could not be written completely to '/dev/fd/1'", True),
        PlaceCase("/proc/self/fd/1, standard output closed", "/proc/self/fd/1", ">&-", 101,
                  "the report could not be written completely to '/proc/self/fd/1'", True),
        PlaceCase("/dev/stderr, standard error closed", "/dev/stderr", "2>&-", 101, "", True),
        # The descriptor a closed stream is held by is no reason to lose a
        # report meant for /dev/null itself.
        PlaceCase("/dev/null, standard output closed", "/dev/null", ">&-", 0, "", True),
    ]


def run_report_places():
    """-o naming what only waits for ever or goes nowhere: refused with 101 and
    one line before any check runs, or, for a stream closed at the start, lost
    there as it is on that stream without -o."""
    socket_path = os.path.join(ARGS.work_dir, "report.socket")
    listener = socket.socket(socket.AF_UNIX)
    listener.bind(socket_path)
    listener.listen()
    try:
        for case in place_cases(socket_path):
            process = subprocess.Popen(
                ["sh", "-c", f'exec "$0" -o "$1" {case.shell}', ARGS.vexa_tests, case.output],
                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                stderr=subprocess.PIPE if "2>" not in case.shell else subprocess.DEVNULL,
                start_new_session=True)
            try:
                out, err = process.communicate(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.communicate()
                raise Failure(f"{case.what}: the run did not end within 10 s") from None
            err = (err or b"").decode()
            expect(process.returncode == case.status,
                   f"{case.what}: exit status {process.returncode}", err)
            if case.error:
                expect(case.error + "\n" in err, f"{case.what}: standard error", err)
            if not case.checks_run:
                expect(err.count("\n") == 1, f"{case.what}: more than one line", err)
    finally:
        listener.close()


# --- 8: a check in the run's process that takes its descriptors ---------------


def run_in_process_descriptors():
    """--in-process, a check that points every descriptor from 3 to 1023 at
    /dev/null: the run ends, with 101."""
    process = subprocess.Popen([ARGS.vexa_tests, "--in-process"], env=environment("dup2-pipe"),
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        process.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate()
        raise Failure("the run did not end within 60 s") from None
    expect(process.returncode == 101, f"exit status {process.returncode}")


# --- 9: a /proc that numbers processes otherwise -----------------------------


def run_outer_proc():
    """In a PID namespace that keeps the outer /proc, a worker that crashes
    beside another: no process is said to be left and ended, since none was."""
    probe = subprocess.run(["unshare", "-pf", "true"], capture_output=True, check=False)
    if probe.returncode != 0:
        # Only root makes a PID namespace: ctest reports the scenario skipped.
        print(f"skipped: unshare -pf cannot run here: {probe.stderr.decode()}", file=sys.stderr)
        sys.exit(SKIPPED)
    env = environment("segv")
    # LeakSanitizer reads the threads to stop from /proc too, and cannot in there.
    env["ASAN_OPTIONS"] += ":detect_leaks=0"
    for jobs in ("1", "2"):
        process = subprocess.run(
            ["unshare", "-pf", ARGS.vexa_tests, "-j", jobs, "--soak", "300"], env=env, capture_output=True, text=True, timeout=120, check=False)
        context = f"-j {jobs}"
        expect(process.returncode == 101, f"{context}: exit status {process.returncode}",
               process.stderr)
        expect("the check left a process running" not in process.stderr,
               f"{context}: a process reported left and ended", process.stderr)
        lines = {name: word for word, _, name, _ in check_lines(process.stdout)}
        expect(lines.get(GEMM) == "FAILED", f"{context}: the crash is not reported", process.stdout)


# --- 10: an interrupt after the allowed failures -----------------------------


def children_of(pid):
    with open(f"/proc/{pid}/task/{pid}/children", encoding="ascii") as listing:
        return listing.read().split()


def run_interrupt_after_failures():
    """-x 1 on two workers: the first check soaks, the GEMM check, claimed
    after it, crashes at once, and the last is kept from starting. SIGTERM
    stops the soaking one alone: the last stays SKIPPED, as it was before."""
    order = [*OTHERS[:1], GEMM, *OTHERS[1:]]
    env = environment("segv")
    # Late enough in its soak that the other worker has surely claimed its check.
    env["VEXA_FAULT_CALL"] = "3000"
    report = os.path.join(ARGS.work_dir, "interrupted.xml")
    process = subprocess.Popen(
        [ARGS.vexa_tests, "-j", "2", "-x", "1", "--soak", "1000000", "-r", "junit", "-o", report,
         *order], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    # Two workers, then one: the GEMM check's crashed, and none took its seat.
    deadline = time.monotonic() + 30
    seen_two = False
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise Failure(f"the run ended before the signal: {process.communicate()}")
        workers = len(children_of(process.pid))
        seen_two = seen_two or workers == 2
        if seen_two and workers == 1:
            break
        time.sleep(0.005)
    else:
        process.kill()
        raise Failure("the GEMM check did not crash beside the soaking one within 30 s")
    _, err = end_with_signal(process, signal.SIGTERM, 3, "-x 1")
    expect(process.returncode == 128 + signal.SIGTERM, f"exit status {process.returncode}", err)
    cases = read_junit(report)
    kinds = {name: cases[name][0] for name in order}
    expect(kinds == {order[0]: "error", order[1]: "failure", order[2]: "skipped"},
           "the checks' endings", kinds, err)


# --- 11: two runs writing one report in place --------------------------------


def run_one_report_two_writers():
    """Two runs writing one -o file in a folder that takes no new file, where
    the report goes over the old one in place: the first, with all checks,
    waits a second between its write and its cut; the second, with one check,
    writes and cuts in that second. One whole report is left, one run's or
    the other's, never the second's with the first's cut after it."""
    report = os.path.join(ARGS.work_dir, "shared.xml")
    with open(report, "w", encoding="ascii") as old:
        old.write("<previous report/>\n" * 200)
    slow = environment("read-only-folder")
    slow["VEXA_CUT_DELAY_MS"] = "1500"
    first = subprocess.Popen([ARGS.vexa_tests, "-r", "junit", "-o", report], env=slow,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    # Long enough for the first to write; well inside its wait before the cut.
    time.sleep(0.6)
    second = subprocess.Popen([ARGS.vexa_tests, "-r", "junit", "-o", report, GEMM],
                              env=environment("read-only-folder"),
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    for name, process in (("first", first), ("second", second)):
        _, err = process.communicate(timeout=60)
        expect(process.returncode == 0, f"the {name} run: exit status {process.returncode}", err)
    try:
        names = sorted(read_junit(report))
    except Exception as error:  # a parser's own error: the text is no report
        with open(report, encoding="utf-8", errors="replace") as written:
            raise Failure(f"not one whole report: {error}\n{written.read()}") from None
    expect(names in (sorted(CHECKS), [GEMM]), "a mixture of reports", names)


# --- 13: the caller's file-size limit -----------------------------------------


def run_file_size_limit():
    """Under `ulimit -f 4` a check that prints 200 MB passes, in a worker and
    in the run's own process, as a plain program printing into a pipe does;
    its capture says where the limit stopped it."""
    def limited():
        resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))

    for arguments in ([], ["--in-process"]):
        context = " ".join(arguments) or "in a worker"
        process = subprocess.Popen([ARGS.vexa_tests, *arguments], env=environment("flood"),
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   preexec_fn=limited)
        out, err = process.communicate(timeout=120)
        out, err = out.decode(), err.decode(errors="replace")
        expect(process.returncode == 0, f"{context}: exit status {process.returncode}",
               out, err[-2000:])
        lines = {name: word for word, _, name, _ in check_lines(out)}
        expect(all(lines.get(name) == "PASSED" for name in CHECKS), f"{context}: the checks", out)
        expect("the file-size limit of the run (ulimit -f) stopped this check's standard output"
               in err, f"{context}: the capture does not say it was stopped", err[-2000:])


SCENARIOS = {
    "signal-into-full-output": run_signal_into_full_output,
    "progress-into-held-stream": run_progress_into_held_stream,
    "report-places": run_report_places,
    "in-process-descriptors": run_in_process_descriptors,
    "outer-proc": run_outer_proc,
    "interrupt-after-failures": run_interrupt_after_failures,
    "one-report-two-writers": run_one_report_two_writers,
    "file-size-limit": run_file_size_limit,
}


if __name__ == "__main__":
    fault_testing.main(SCENARIOS)
