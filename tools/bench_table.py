#!/usr/bin/env python3
"""Turns the output of `./zelk bench` into the goals table of docs/benchmarks.md.

  ./zelk bench > bench.txt
  tools/bench_table.py bench.txt            # writes the table into docs/benchmarks.md
  tools/bench_table.py bench.txt --print    # prints it instead
  ./zelk bench | tools/bench_table.py - --doc OTHER.md

Only the lines between the two marker lines

  <!-- bench-table begin -->
  <!-- bench-table end -->

are replaced; the rest of the document stays as it is, byte for byte. A
document without exactly one pair of markers, in that order, is left alone
and the script exits 1.

Each goal is read from the benchmarks' own counters (the figures they
compute against a baseline in the same binary), never from the machine's
absolute times, except where the goal itself is a time. A goal is met when
every benchmark it names meets it; a benchmark missing from the output, or
one that stopped with an error, is named as such and the goal is not met.
"""
import argparse
import os
import re
import sys

BEGIN = "<!-- bench-table begin -->"
END = "<!-- bench-table end -->"

# Google Benchmark prints counters with SI prefixes ("1.5k", "100u") and a
# rate's unit ("s" for an inverted rate, "/s" for a rate).
SI = {"": 1.0, "k": 1e3, "M": 1e6, "G": 1e9, "T": 1e12, "m": 1e-3, "u": 1e-6, "n": 1e-9, "p": 1e-12}
NUMBER = re.compile(r"^(-?\d+(?:\.\d+)?(?:e[+-]?\d+)?)([kMGTmunp]?)(/s|s)?$")
TIME_UNITS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
# Options the reporter appends to a name: not part of what the goals name.
NAME_OPTIONS = re.compile(r"/(?:iterations|min_time|repeats|threads):[^/]*|/real_time|/manual_time")


def number(text):
    """The value of a counter as printed, or None."""
    m = NUMBER.match(text)
    if not m:
        return None
    return float(m.group(1)) * SI[m.group(2)]


def parse(lines):
    """Benchmark name -> {"time_ns": ..., counter: value} or {"error": text}."""
    results = {}
    columns = []
    for raw in lines:
        line = raw.rstrip("\n")
        fields = line.split()
        if not fields:
            continue
        if fields[0] == "Benchmark" and len(fields) >= 4 and fields[1] == "Time":
            columns = fields[4:]  # after Benchmark, Time, CPU, Iterations
            continue
        if not fields[0].startswith("BM_"):
            continue
        name = NAME_OPTIONS.sub("", fields[0])
        if "ERROR OCCURRED:" in line:
            results[name] = {"error": line.split("ERROR OCCURRED:", 1)[1].strip().strip("'")}
            continue
        # name, time, unit, cpu, unit, iterations, counters...
        if len(fields) < 6 or fields[2] not in TIME_UNITS:
            continue
        try:
            row = {"time_ns": float(fields[1]) * TIME_UNITS[fields[2]]}
        except ValueError:
            continue
        for column, text in zip(columns, fields[6:]):
            value = number(text)
            if value is not None:
                row[column] = value
        results[name] = row
    return results


def ratio(v):
    return f"{v:.2f}×"


def allocations(v):
    return f"{v:.2g}"


def milliseconds(v):
    return f"{v / 1e6:.2f} ms"


class Goal:
    """One row: the goal's words, the benchmarks as the table shows them,
    which benchmark names count (a regular expression), the counter (or
    "time_ns") read from each, its bound and how to print a value."""

    def __init__(self, words, shown, names, counter, bound, at_most=True, show=ratio, unit=""):
        self.words, self.shown, self.names = words, shown, re.compile(names)
        self.counter, self.bound, self.at_most, self.show, self.unit = counter, bound, at_most, show, unit

    def figure(self, results):
        names = sorted((n for n in results if self.names.fullmatch(n)), key=natural)
        if not names:
            return "no figure: not in the output"
        met = True
        parts = []
        for name in names:
            row = results[name]
            if "error" in row:
                met = False
                parts.append(f"`{name}` stopped: {row['error']}")
                continue
            value = row.get(self.counter)
            if value is None:
                met = False
                parts.append(f"`{name}` has no {self.counter}")
                continue
            met &= value <= self.bound if self.at_most else value >= self.bound
            parts.append(f"{self.show(value)}{self.unit} `{name}`")
        return ("met" if met else "**not met**") + ": " + "; ".join(parts)


def natural(name):
    """BM_X/20 before BM_X/200: numbers compare as numbers."""
    return [int(p) if p.isdigit() else p for p in re.split(r"(\d+)", name)]


GOALS = [
    Goal("no heap allocation per step once warm", "`BM_StepHistory/*`", r"BM_StepHistory/\d+",
         "allocs_per_step", 0.01, show=allocations, unit=" allocations per step"),
    Goal("one step of 10 against 10 fighting units, no heap allocation once warm", "`BM_FightStep/*`",
         r"BM_FightStep/.*", "allocs_per_step", 0.05, show=allocations, unit=" allocations per step"),
    Goal("history-mode step ≤ 1.15× an in-place step",
         "`BM_FightHistoryOverInPlace`, `BM_HistoryOverInPlace/*`, `BM_DeliveriesHistoryOverInPlace/20`",
         r"BM_FightHistoryOverInPlace|BM_HistoryOverInPlace/\d+|BM_DeliveriesHistoryOverInPlace/20", "ratio", 1.15),
    Goal("a State copy ≤ 2× a memcpy of the bytes it writes", "`BM_StateCopyOverMemcpy/*`",
         r"BM_StateCopyOverMemcpy/\d+", "ratio", 2.0),
    Goal("a State copy makes no allocation once warm", "`BM_StateCopyAndRelease/*`", r"BM_StateCopyAndRelease/\d+",
         "allocs_per_copy", 0.01, show=allocations, unit=" allocations per copy"),
    Goal("1 s rewind plus catch-up of 10 against 10 units ≤ 1 ms",
         "`BM_FightRewindAndCatchUp`, `BM_RewindAndCatchUp/20`", r"BM_FightRewindAndCatchUp|BM_RewindAndCatchUp/20",
         "time_ns", 1e6, show=milliseconds, unit=" per call"),
    Goal("loopback echo ≥ 0.95× a buffered asio reader", "`BM_LoopbackEcho10k`", r"BM_LoopbackEcho10k",
         "x_buffered", 0.95, at_most=False),
    Goal("receive path ≥ 0.9× a bare reused `ParseFromArray`", "`BM_Receive*`", r"BM_Receive\w+", "x_bare", 0.9,
         at_most=False),
    Goal("bound Lua method ≤ 1.15× a raw `lua_CFunction`", "`BM_*OverRaw` of the Lua benchmarks",
         r"BM_(?:Typed)?BoundOverRaw|BM_GeneratedGetterOverRaw|BM_Unit\w*OverRaw|BM_GetEntities50OverRaw"
         r"|BM_NodePoolSizeOverRaw", "ratio", 1.15),
]


def table(results):
    rows = ["| goal | benchmark | figure |", "| --- | --- | --- |"]
    for goal in GOALS:
        rows.append(f"| {goal.words} | {goal.shown} | {goal.figure(results)} |")
    return "\n".join(rows) + "\n"


def replace_table(document, text):
    """The document with the lines between the markers replaced, or None
    when it does not hold exactly one pair in order."""
    lines = document.splitlines(keepends=True)
    begins = [i for i, l in enumerate(lines) if l.strip() == BEGIN]
    ends = [i for i, l in enumerate(lines) if l.strip() == END]
    if len(begins) != 1 or len(ends) != 1 or begins[0] > ends[0]:
        return None
    return "".join(lines[: begins[0] + 1]) + text + "".join(lines[ends[0]:])


def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description="The goals table of docs/benchmarks.md from ./zelk bench output.")
    parser.add_argument("output", help="the captured output of ./zelk bench ('-': standard input)")
    parser.add_argument("--doc", default=os.path.join(root, "docs", "benchmarks.md"),
                        help="the document whose table is replaced (default: docs/benchmarks.md)")
    parser.add_argument("--print", action="store_true", help="print the table instead of writing it")
    args = parser.parse_args(argv)
    try:
        if args.output == "-":
            results = parse(sys.stdin)
        else:
            with open(args.output, encoding="utf-8") as f:
                results = parse(f)
    except OSError as e:
        print(f"bench_table: {args.output}: {e.strerror}", file=sys.stderr)
        return 1
    if not results:
        print(f"bench_table: {args.output}: no benchmark results in it", file=sys.stderr)
        return 1
    text = table(results)
    if args.print:
        sys.stdout.write(text)
        return 0
    try:
        with open(args.doc, encoding="utf-8") as f:
            document = f.read()
    except OSError as e:
        print(f"bench_table: {args.doc}: {e.strerror}", file=sys.stderr)
        return 1
    updated = replace_table(document, text)
    if updated is None:
        print(f"bench_table: {args.doc}: no single pair of lines '{BEGIN}' and '{END}'; left as it is",
              file=sys.stderr)
        return 1
    if updated != document:
        with open(args.doc, "w", encoding="utf-8") as f:
            f.write(updated)
    print(f"bench_table: the goals table of {args.doc} written ({len(GOALS)} goals)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
