"""What the harness's process tests share: a failed expectation, and the check
lines of a console report."""

import re


class Failure(Exception):
    pass


def expect(condition, what, *context):
    if not condition:
        raise Failure("\n".join([what, *map(str, context)]))


# A console report's check line: its word, its time and what follows it.
CHECK_LINE = re.compile(r"(PASSED|FAILED|STOPPED|SKIPPED) +([0-9]+\.[0-9]{3}) ms  (.+)")


def check_lines(out):
    """The check lines of a console report, in order, as (word, milliseconds,
    name, [what follows the name])."""
    lines = []
    for line in out.splitlines():
        matched = CHECK_LINE.fullmatch(line)
        if matched:
            name, *rest = matched[3].split("  ")
            lines.append((matched[1], float(matched[2]), name, rest))
    return lines
