"""Runs the endings fixture as a whole process and checks what the harness
promises across the checks of a run: the allowed failures of -a and -x;
output kept apart between checks; an in-process check's output kept off the
report; the order --rng-seed gives; replay lines for case 0, under --shard
and past a --timeout; a last case that ends past a --soak-for budget; and a
budget shared across a failure, by checks in a fresh worker.

Usage: endings_run_process_test.py SCENARIO --fixture PATH --work-dir DIR
"""

import os
import re
import shlex
import time

import endings_testing
from endings_testing import ABORTED, ARGS, read_junit, run
from process_testing import check_lines, expect


# Four failing checks, run one after another: options, each check's word.
STOPS = [
    (["-j", "1", "-x", "2"], ["FAILED", "FAILED", "SKIPPED", "SKIPPED"]),
    (["-j", "1", "-a"], ["FAILED", "SKIPPED", "SKIPPED", "SKIPPED"]),
    (["-j", "1", "-x", "4"], ["FAILED", "FAILED", "FAILED", "FAILED"]),
]


def allowed_failures(extra):
    """No check starts after the N-th failure: exactly N fail, the rest are
    skipped, in table order."""
    for options, words in STOPS:
        result = run(["stop::*", *options, *extra])
        context = (result.context, result.stdout, result.stderr)
        expect(result.returncode == 101, f"exit status {result.returncode}", *context)
        lines = check_lines(result.stdout)
        expect([name for _, _, name, _ in lines] == [f"stop::fails_{n}" for n in range(1, 5)],
               "the check lines", *context)
        got = [word for word, _, _, _ in lines]
        expect(got == words, f"{got}, not {words}", *context)


def scenario_between_checks():
    """Two checks one after another in one process: the second, which writes
    nothing, files nothing of what the first wrote."""
    report = os.path.join(ARGS.work_dir, "between.xml")
    for options in (["-j", "1"], ["--in-process"]):
        result = run(["files::*", *options, "-r", "junit", "-o", report])
        context = (result.context, result.stderr)
        expect(result.returncode == 0, f"exit status {result.returncode}", *context)
        cases = read_junit(report)
        writer, quiet = cases["files::a_writes"], cases["files::b_writes_nothing"]
        expect(writer[4:] == ("files::a_writes wrote to standard output\n",
                              "files::a_writes wrote to standard error\n"),
               "the first check's output", writer, *context)
        expect(quiet[4:] == ("", ""), "the second check files the first one's output", quiet,
               *context)


def without_times(report):
    return re.sub(r" +\d+\.\d{3} ms  ", " <ms>  ", report)


def scenario_in_process_output():
    """A check run in-process that prints through stdio without a flush:
    standard output is the report alone, the same as a supervised run's, and
    the text goes with the check to standard error."""
    supervised = run(["prints::through_stdio"])
    in_process = run(["prints::through_stdio", "--in-process"])
    context = (in_process.context, in_process.stdout, in_process.stderr, supervised.stdout)
    expect(supervised.returncode == 0 and in_process.returncode == 0, "a run failed", *context)
    expect(without_times(in_process.stdout) == without_times(supervised.stdout),
           "standard output is not the report", *context)
    expect(in_process.stderr == "prints::through_stdio wrote to standard output\n",
           "standard error", *context)


def scenario_order():
    """--order rand with a seed runs the checks in the order the harness's
    shuffle gives for that seed, which differs from seed to seed."""
    seeds = ["1", "18446744073709551615"]
    expected = {}
    for seed in seeds:
        listed = run(["--expected-order", seed, "order::*"])
        expect(listed.returncode == 0, "the expected order", listed.context, listed.stderr)
        expected[seed] = listed.stdout.split()
    table_order = [f"order::{letter}" for letter in "abcdefgh"]
    orders = [tuple(order) for order in expected.values()]
    expect(len(set(orders)) == len(seeds) and table_order not in expected.values(),
           "the seeds do not give orders that tell them apart", expected)
    for seed in seeds:
        result = run(["order::*", "--order", "rand", "--rng-seed", seed])
        context = (result.context, result.stdout, result.stderr)
        ran = [name for _, _, name, _ in check_lines(result.stdout)]
        expect(result.returncode == 0 and ran == expected[seed],
               f"ran {ran}, not {expected[seed]}", *context)


def failure_block(out):
    """The failure's lines, from its message to the blank line that ends it,
    each without its indent."""
    start = out.find("explicitly with message:\n")
    expect(start >= 0, "no failure in the report", out)
    return [line.strip() for line in out[start:out.find("\n\n", start)].splitlines()[1:]]


# A failure met under --shard or --soak: options, check, its failure's lines
# (patterns, matched whole), the last the command that replays it, and whether
# to run that command (--case 0 is the edge, and a time limit a setting the
# replay must repeat; the soak tests replay the others' kind).
REPLAYS = [
    (["--shard", "0/2"], "replay::fails_at_case_0",
     ["assertion failed: numbered.number != 0", r"case 0: size \d+", "{replay} --case 0"], True),
    (["--soak", "2"], "replay::fails_at_case_0",
     ["assertion failed: numbered.number != 0", r"case 0: size \d+", "{replay} --case 0"], False),
    (["--shard", "1/2"], "replay::fails_at_case_3",
     ["assertion failed: numbered.number != 3", r"case 3: size \d+", "{replay} --case 3"], False),
    (["--shard", "0/2"], "replay::aborts_at_case_0",
     [re.escape(ABORTED), "case 0", "{replay} --case 0"], False),
    # Killed at its time limit: the replay meets the limit it was given, not
    # the default, and says so.
    (["--timeout", "1", "--soak", "2"], "replay::hangs_at_case_5",
     ["the check ran past its time limit of 1 s", "case 5", "{replay} --soak 2 --case 5 --timeout 1"],
     True),
]


def scenario_replay():
    """A failure under --shard or --soak ends with the command that replays
    it, case 0 included, with no --soak when the default cases hold it and the
    --timeout the run was given; that command meets the same failure."""
    # The program's name as it was invoked, whole or its last part.
    program = f"(?:{re.escape(ARGS.fixture)}|{re.escape(os.path.basename(ARGS.fixture))})"
    for options, check, patterns, replays in REPLAYS:
        result = run([check, *options])
        context = (result.context, result.stdout, result.stderr)
        expect(result.returncode == 101, f"exit status {result.returncode}", *context)
        block = failure_block(result.stdout)
        replay = f"replay: {program} {re.escape(check)}"
        wanted = [pattern.replace("{replay}", replay) for pattern in patterns]
        expect(len(block) == len(wanted)
               and all(re.fullmatch(p, line) for p, line in zip(wanted, block)),
               f"the failure's lines {block}", *context)
        if replays:
            replayed = run(shlex.split(block[-1])[2:])
            # A replay under --soak counts cases too, so it names itself again.
            expected = block if "--soak" in block[-1] else block[:-1]
            expect(failure_block(replayed.stdout) == expected,
                   "the replay meets another failure", replayed.context, replayed.stdout, *context)


def scenario_budget():
    """A check whose last case ends past its --soak-for budget is not killed:
    its time limit is 60 s plus the budget."""
    result = run(["budget::last_case_ends_past_it", "--soak-for", "1s"])
    context = (result.context, result.stdout, result.stderr)
    lines = check_lines(result.stdout)
    expect(result.returncode == 0 and [(word, name) for word, _, name, _ in lines]
           == [("PASSED", "budget::last_case_ends_past_it")], "the check did not pass", *context)
    expect(lines[0][1] >= 1300 and lines[0][3] == ["1 case examined"],
           "the check's time and cases", *context)


# The run's --soak-for budget, in seconds, shared by a check that walks its
# part and then fails and the check after it.
SHARED_BUDGET = 3
SHARED = ["budget::a_fails_after_its_share", "budget::b_walks_what_is_left"]


def scenario_budget_after_failure():
    """The budget is the whole run's: after a check that walked its part of it
    and failed, the check after it, in a fresh worker (or in this process),
    walks only what is left, and the two stay within the budget plus a case
    each, whatever the machine's speed; the run ends soon after."""
    budget_ms = SHARED_BUDGET * 1000
    for options in (["-j", "1"], ["--in-process"]):
        started = time.monotonic()
        result = run([*SHARED, "--soak-for", f"{SHARED_BUDGET}s", *options], timeout=120)
        wall = time.monotonic() - started
        context = (result.context, result.stdout, result.stderr)
        lines = check_lines(result.stdout)
        expect(result.returncode == 101 and [(word, name) for word, _, name, _ in lines]
               == [("FAILED", SHARED[0]), ("PASSED", SHARED[1])], "the checks' endings",
               *context)
        (_, failed_ms, _, _), (_, passed_ms, _, passed_rest) = lines
        # Its share is half the budget, less the moment the run took to start it.
        expect(failed_ms >= budget_ms / 4, f"the failing check walked {failed_ms} ms", *context)
        expect(passed_rest and re.fullmatch(r"[1-9]\d* cases? examined", passed_rest[0]),
               "the check after it walked no case", *context)
        # Each stops within a 10 ms case past its share: a quarter of the
        # budget is room enough for that, and half of what a budget counted
        # again from the fresh worker's start would add, the failing check's
        # time.
        expect(failed_ms + passed_ms <= budget_ms * 5 / 4,
               f"{failed_ms} + {passed_ms} ms: the budget started again after the failure",
               *context)
        expect(wall < SHARED_BUDGET + 30, f"the run took {wall:.1f} s", *context)


SCENARIOS = {
    "allowed-failures": lambda: allowed_failures([]),
    "allowed-failures-in-process": lambda: allowed_failures(["--in-process"]),
    "between-checks": scenario_between_checks,
    "in-process-output": scenario_in_process_output,
    "order": scenario_order,
    "replay": scenario_replay,
    "budget": scenario_budget,
    "budget-after-failure": scenario_budget_after_failure,
}


if __name__ == "__main__":
    endings_testing.main(SCENARIOS)
