#!/usr/bin/env python3
"""The layering check on small trees of its own: what it must let through and
what it must refuse, naming the file and line."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools", "layers", "check_layers.py")
LAYERS = """# Architecture
## Layers
| rank | folder | what |
|---|---|---|
| 0 | `battle/support` | low |
| 1 | `battle/world` | mid |
| 2 | `battle/units` | a peer |
| 2 | `battle/skills` | a peer |
| 3 | `app` | the top |
## After
| 9 | `battle/units` | a table elsewhere counts for nothing |
"""


def tree(files):
    root = tempfile.mkdtemp()
    files = dict(files, **{"docs/architecture.md": LAYERS})
    for path, text in files.items():
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), "w") as f:
            f.write(text)
    return root


def check(files):
    out = subprocess.run([sys.executable, CHECK, tree(files)], capture_output=True, text=True)
    return out.returncode, out.stdout


class LayersTest(unittest.TestCase):
    def test_downward_includes_pass(self):
        code, out = check({
            "battle/support/a.h": "",
            "battle/world/b.h": '#include "battle/support/a.h"\n#include <vector>\n',
            "battle/units/c.cpp": '#include "battle/world/b.h"\n#include "battle/units/c.h"\n',
            "app/x.cpp": '#include "battle/units/c.h"\n',
        })
        self.assertEqual(code, 0, out)

    def test_each_fault_names_the_file_and_line(self):
        cases = [
            ("a climb", {"battle/support/a.cpp": '\n#include "battle/world/b.h"\n'},
             "battle/support/a.cpp:2: includes \"battle/world/b.h\""),
            ("a peer", {"battle/units/c.cpp": '#include "battle/skills/d.h"\n'},
             "battle/units/c.cpp:1: includes \"battle/skills/d.h\": battle/skills/ (rank 2) is a peer"),
            ("a folder the table does not place", {"tools/c.cpp": '#include "app/a.h"\n'},
             "tools/: a source folder the table of layers in docs/architecture.md does not place"),
            ("a circle outside the table", {"app/a.cpp": '#include "rnet/b.h"\n', "rnet/b.cpp": '  #  include "app/a.h"\n'},
             "folders include each other around a circle: app, rnet"),
            ("a circle through three folders", {"app/a.cpp": '#include "rnet/b.h"\n', "rnet/b.cpp": '#include "tools/c.h"\n',
                                                "tools/c.cpp": '#include "app/a.h"\n'},
             "tools/c.cpp:1: tools/ -> app/"),
        ]
        for name, files, expected in cases:
            with self.subTest(name):
                code, out = check(files)
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)


if __name__ == "__main__":
    unittest.main()
