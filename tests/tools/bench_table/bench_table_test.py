#!/usr/bin/env python3
"""The goals table from a small captured `./zelk bench` output: the figures
read from the counters as printed, met and not met, benchmarks that are
missing or stopped, and the document changed only between its markers."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "..", "tools", "bench_table.py")
CAPTURE = os.path.join(HERE, "bench_output.txt")
sys.path.insert(0, os.path.dirname(SCRIPT))
import bench_table  # noqa: E402


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def run(*args):
    return subprocess.run([sys.executable, SCRIPT, *args], capture_output=True, text=True)


def rows():
    """Goal words -> figure, from the captured output."""
    out = run(CAPTURE, "--print")
    assert out.returncode == 0, out.stderr
    lines = out.stdout.splitlines()
    assert lines[0] == "| goal | benchmark | figure |", lines[0]
    return {line.split(" | ")[0][2:]: line.split(" | ")[2][:-2] for line in lines[2:]}


class Numbers(unittest.TestCase):
    def test_counters_as_the_reporter_prints_them(self):
        cases = [("1.33636", 1.33636), ("100u", 1e-4), ("1.02m", 1.02e-3), ("14.21k", 14210.0),
                 ("183.09us", 183.09e-6), ("1.21ms", 1.21e-3), ("0", 0.0), ("2/s", 2.0), ("abc", None), ("1.5x", None)]
        for text, value in cases:
            got = bench_table.number(text)
            if value is None:
                self.assertIsNone(got, text)
            else:
                self.assertAlmostEqual(got, value, delta=abs(value) * 1e-9, msg=text)

    def test_times_are_read_in_their_unit_and_options_leave_the_name(self):
        results = bench_table.parse(read(CAPTURE).splitlines())
        self.assertAlmostEqual(results["BM_FightRewindAndCatchUp"]["time_ns"], 1.21e6)
        self.assertAlmostEqual(results["BM_RewindAndCatchUp/20"]["time_ns"], 183112)
        self.assertAlmostEqual(results["BM_LoopbackEcho10k"]["x_buffered"], 0.742312)
        self.assertAlmostEqual(results["BM_BoundOverRaw"]["ratio"], 1.07923)
        self.assertEqual(results["BM_ReceiveCompressedBattleStarts"], {"error": "a frame was lost or did not parse"})


class Table(unittest.TestCase):
    def test_each_goal_is_judged_from_its_benchmarks(self):
        figures = rows()
        cases = {
            "no heap allocation per step once warm":
                "met: 0.0001 allocations per step `BM_StepHistory/10`; 0.001 allocations per step `BM_StepHistory/200`",
            "history-mode step ≤ 1.15× an in-place step":
                "**not met**: 1.34× `BM_FightHistoryOverInPlace`; 1.63× `BM_HistoryOverInPlace/20`",
            # One of two over the bound: not met, both shown.
            "1 s rewind plus catch-up of 10 against 10 units ≤ 1 ms":
                "**not met**: 1.21 ms per call `BM_FightRewindAndCatchUp`; 0.18 ms per call `BM_RewindAndCatchUp/20`",
            "loopback echo ≥ 0.95× a buffered asio reader": "**not met**: 0.74× `BM_LoopbackEcho10k`",
            "receive path ≥ 0.9× a bare reused `ParseFromArray`":
                "**not met**: 0.95× `BM_ReceiveBattleStarts`; `BM_ReceiveCompressedBattleStarts` stopped: "
                "a frame was lost or did not parse; 0.92× `BM_ReceiveInputCommands`",
            "bound Lua method ≤ 1.15× a raw `lua_CFunction`": "met: 1.08× `BM_BoundOverRaw`",
            "a State copy ≤ 2× a memcpy of the bytes it writes": "no figure: not in the output",
        }
        for goal, figure in cases.items():
            self.assertEqual(figures.get(goal), figure, goal)
        self.assertEqual(len(figures), len(bench_table.GOALS))

    def test_only_the_lines_between_the_markers_change(self):
        before = "# Benchmarks\n\nHow they run.\n\n" + bench_table.BEGIN + "\nold table\n" + bench_table.END + "\n\nAfter.\n"
        with tempfile.TemporaryDirectory() as d:
            doc = os.path.join(d, "benchmarks.md")
            with open(doc, "w", encoding="utf-8") as f:
                f.write(before)
            out = run(CAPTURE, "--doc", doc)
            self.assertEqual(out.returncode, 0, out.stderr)
            written = read(doc)
            head, rest = written.split(bench_table.BEGIN + "\n")
            table, tail = rest.split(bench_table.END)
            self.assertEqual(head, "# Benchmarks\n\nHow they run.\n\n")
            self.assertEqual(tail, "\n\nAfter.\n")
            self.assertTrue(table.startswith("| goal | benchmark | figure |\n"), table)
            self.assertNotIn("old table", written)
            # Again: the same document.
            self.assertEqual(run(CAPTURE, "--doc", doc).returncode, 0)
            self.assertEqual(read(doc), written)

    def test_a_document_without_one_pair_of_markers_is_left_alone(self):
        cases = ["no markers\n", bench_table.END + "\n" + bench_table.BEGIN + "\n",
                 bench_table.BEGIN + "\n" + bench_table.BEGIN + "\n" + bench_table.END + "\n"]
        for text in cases:
            with tempfile.TemporaryDirectory() as d:
                doc = os.path.join(d, "benchmarks.md")
                with open(doc, "w", encoding="utf-8") as f:
                    f.write(text)
                out = run(CAPTURE, "--doc", doc)
                self.assertEqual(out.returncode, 1, text)
                self.assertIn("bench-table begin", out.stderr)
                self.assertEqual(read(doc), text)

    def test_an_output_with_no_results_is_refused(self):
        with tempfile.TemporaryDirectory() as d:
            empty = os.path.join(d, "bench.txt")
            with open(empty, "w", encoding="utf-8") as f:
                f.write("== nothing ran\n")
            out = run(empty, "--print")
            self.assertEqual(out.returncode, 1)
            self.assertIn("no benchmark results", out.stderr)


if __name__ == "__main__":
    unittest.main()
