#!/usr/bin/env python3
"""Checks that every relative link of the README and of docs/*.md names a file
(and, with '#', a heading) of the repository. Prints one line per broken link
and exits 1 when there is one. Usage: check_links.py [ROOT]"""
import os
import re
import sys

LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")


def anchors(path):
    """GitHub's heading anchors: lower case, punctuation dropped, spaces to '-'."""
    found = set()
    with open(path, encoding="utf-8") as doc:
        for line in doc:
            if line.startswith("#"):
                text = line.lstrip("#").strip().lower()
                found.add(re.sub(r"\s", "-", re.sub(r"[^\w\s-]", "", text)))
    return found


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
    docs = [os.path.join(root, "README.md")]
    docs += sorted(os.path.join(root, "docs", n) for n in os.listdir(os.path.join(root, "docs")) if n.endswith(".md"))
    broken = []
    for doc in docs:
        with open(doc, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                for target in LINK.findall(line):
                    if re.match(r"^[a-z]+:", target):
                        continue
                    path, _, anchor = target.partition("#")
                    full = os.path.normpath(os.path.join(os.path.dirname(doc), path)) if path else doc
                    if not os.path.exists(full):
                        broken.append(f"{os.path.relpath(doc, root)}:{number}: {target}: no such file")
                    elif anchor and full.endswith(".md") and anchor not in anchors(full):
                        broken.append(f"{os.path.relpath(doc, root)}:{number}: {target}: no such heading")
    for line in broken:
        print(line)
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
