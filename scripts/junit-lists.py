#!/usr/bin/env python3
"""The lists that end a test run, read from the JUnit files that `ctest --output-junit` wrote.

  junit-lists.py skipped BUILD=JUNIT_FILE...   the skipped tests, each named once under its
                                               reason, with the builds it was skipped in
  junit-lists.py failed BUILD=JUNIT_FILE...    the failed tests, each with what it said

BUILD names the build a file comes from (ordinary, sanitizer); files that do not exist are
passed over. A test's reason for a skip is what it said: GoogleTest's message after its
"Skipped" line, a script's "skipped: ..." line, or else its last line of output. What a failed
test said is its "FAIL: ..." lines, or else its last lines of output (a GoogleTest failure, a
sanitizer's report, a shell's error).
"""

import os
import sys
import xml.etree.ElementTree as ElementTree

# Lines of a failed test's output shown when it said no "FAIL:" line, and the longest line shown.
KEPT_LINES = 12
LONGEST_LINE = 300


class Case:
    def __init__(self, build, element):
        self.build = build
        self.name = element.get("name", "")
        self.failed = element.get("status") == "fail"
        self.skipped = element.find("skipped") is not None
        output = element.findtext("system-out") or ""
        self.lines = output.split("\n")


def read_cases(arguments):
    cases = []
    for argument in arguments:
        build, _, path = argument.partition("=")
        if not os.path.isfile(path):
            continue
        try:
            root = ElementTree.parse(path).getroot()
        except ElementTree.ParseError as error:
            print(f"\n  ({build} build: {path} cannot be read: {error})")
            continue
        cases.extend(Case(build, element) for element in root.iter("testcase"))
    return cases


def skip_reason(case):
    reason = ""
    for before, line in zip([""] + case.lines, case.lines):
        if before.endswith(": Skipped") and not reason:
            reason = line
        if line.startswith("skipped: "):
            reason = line[len("skipped: "):]
    if reason:
        return reason
    said = [line for line in case.lines if line]
    return said[-1] if said else ""


def print_skipped(cases):
    # reason -> test name -> the builds it was skipped in, each in the order first met
    reasons = {}
    for case in cases:
        if case.skipped:
            reasons.setdefault(skip_reason(case), {}).setdefault(case.name, []).append(case.build)
    total = sum(len(names) for names in reasons.values())
    if total == 0:
        print("\nNo test was skipped.")
        return
    print(f"\n{total} test(s) skipped:")
    for reason, names in reasons.items():
        print(f"  {reason}")
        for name, builds in names.items():
            plural = "s" if len(builds) > 1 else ""
            print(f"    {name} ({' and '.join(builds)} build{plural})")


def shown(line):
    return line[:LONGEST_LINE] + "..." if len(line) > LONGEST_LINE else line


def print_failed(cases):
    failed = [case for case in cases if case.failed]
    for case in failed:
        print(f"\n  {case.name} ({case.build} build):")
        said = [line for line in case.lines if line.startswith("FAIL: ")]
        if not said:
            said = [line for line in case.lines if line][-KEPT_LINES:]
        if not said:
            print("    (no output: it was killed, or ran past its time)")
        for line in said:
            print(f"    {shown(line)}")
    if failed:
        print(f"\n{len(failed)} test(s) failed (the whole output is in each build's "
              "Testing/Temporary/LastTest.log); above, what each said.")


def main(arguments):
    if len(arguments) < 1 or arguments[0] not in ("skipped", "failed"):
        print(f"usage: {sys.argv[0]} skipped|failed BUILD=JUNIT_FILE...", file=sys.stderr)
        return 2
    cases = read_cases(arguments[1:])
    if not any(os.path.isfile(a.partition("=")[2]) for a in arguments[1:]):
        return 0
    (print_skipped if arguments[0] == "skipped" else print_failed)(cases)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
