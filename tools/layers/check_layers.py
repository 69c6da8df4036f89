#!/usr/bin/env python3
"""Checks the #include lines of the sources against the layers.

The layers are the table under the heading "## Layers" of
docs/architecture.md: one row a folder, `| rank | folder | ... |`. A file may
include its own folder and folders of a lower rank; folders of one rank are
peers and never include each other. Folders the table does not name are
a fault: a new folder takes its place in the table. Beside the ranks, no
circle of folders is allowed, through any number of steps.

Prints one line per fault, naming the file and line of the include, and
exits 1 when there is one (0 otherwise). Usage: check_layers.py [ROOT]
"""
import os
import re
import sys

SOURCE_ROOTS = ("proto", "battle", "rnet", "app", "platform", "tools")
SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
ROW = re.compile(r"^\|\s*(\d+)\s*\|\s*`([^`]+)/?`\s*\|")


def read_layers(root):
    path = os.path.join(root, "docs", "architecture.md")
    ranks, in_section = {}, False
    with open(path, encoding="utf-8") as doc:
        for line in doc:
            if line.startswith("## "):
                in_section = line.strip() == "## Layers"
                continue
            m = ROW.match(line) if in_section else None
            if m:
                ranks[m.group(2).rstrip("/")] = int(m.group(1))
    if not ranks:
        sys.exit(f"{path}: no table of layers under '## Layers'")
    return ranks


def sources(root):
    for top in SOURCE_ROOTS:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(dirs)
            for name in sorted(files):
                if name.endswith(SOURCE_ENDINGS):
                    yield os.path.relpath(os.path.join(folder, name), root)


def includes(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as src:
        for number, line in enumerate(src, 1):
            m = INCLUDE.match(line)
            if m:
                yield number, m.group(1)


def cycles(edges):
    """The strongly connected components of more than one folder (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(edges.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            part = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                part.append(w)
                if w == v:
                    break
            if len(part) > 1:
                found.append(sorted(part))

    for v in sorted(edges):
        if v not in index:
            visit(v)
    return found


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
    ranks = read_layers(root)
    faults = []
    edges, where = {}, {}
    for path in sources(root):
        folder = os.path.dirname(path)
        for number, target in includes(root, path):
            to = os.path.dirname(target)
            if not to or to == folder or not to.startswith(SOURCE_ROOTS):
                continue
            edges.setdefault(folder, set()).add(to)
            where.setdefault((folder, to), f"{path}:{number}")
            if folder in ranks and to in ranks and ranks[to] >= ranks[folder]:
                how = "a peer" if ranks[to] == ranks[folder] else "a higher layer"
                faults.append(f"{path}:{number}: includes \"{target}\": {to}/ (rank {ranks[to]}) is {how} "
                              f"of {folder}/ (rank {ranks[folder]})")
    for folder in sorted(set(edges) | {to for tos in edges.values() for to in tos}):
        if folder not in ranks:
            faults.append(f"{folder}/: a source folder the table of layers in docs/architecture.md does not place")
    for part in cycles(edges):
        members = set(part)
        steps = [where[(a, b)] + f": {a}/ -> {b}/" for a in part for b in sorted(edges.get(a, ())) if b in members]
        faults.append("folders include each other around a circle: " + ", ".join(part) + "\n  " + "\n  ".join(steps))
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"layers: {len(edges)} folders, {sum(len(v) for v in edges.values())} folder arrows, no climb, no circle")
    return 0


if __name__ == "__main__":
    sys.exit(main())
