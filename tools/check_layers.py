#!/usr/bin/env python3
"""Checks that no #include of src/ runs back up.

The order is the one doc/DEVELOPING.md's Layout gives, so that the page a
newcomer reads is the rule the build keeps:

- its first block lists the folders of src/ from the top, one row a layer
  (folders on one row are peers, and neither may include the other); a
  file includes only folders below its own;
- a block after a line that names "Inside `src/FOLDER`" lists that
  folder's units (a unit is a header and its source, named by their stem)
  from the top in the same way; a file of that folder includes only units
  below its own, or its own header. Every unit of such a folder must be
  placed, so that a new file is placed when it is made.

Usage: check_layers.py [SOURCE_DIR]; exits 1 naming each include that runs
up, each unit not placed and each folder the Layout does not know.
"""

import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def fenced_blocks(text):
    """Each fenced block of the Markdown text, with the line before it."""
    blocks = []
    lines = text.splitlines()
    i = 0
    while i < len(lines):
        if lines[i].startswith("```"):
            start = i + 1
            i = start
            while i < len(lines) and not lines[i].startswith("```"):
                i += 1
            before = "\n".join(lines[max(0, start - 4) : start - 1])
            blocks.append((before, lines[start:i]))
        i += 1
    return blocks


def layer_rows(block):
    """Row index of each name in a block: the words of a row before its
    description, which two spaces or more set off."""
    levels = {}
    for row, line in enumerate(l for l in block if l.strip()):
        for word in re.split(r"\s{2,}", line.strip())[0].split():
            levels[word.rstrip("/")] = row
    return levels


def read_layout(developing):
    text = developing.read_text(encoding="utf-8")
    layout = text[text.index("## Layout") :]
    blocks = fenced_blocks(layout)
    folders = layer_rows(blocks[0][1])
    units = {}
    for before, block in blocks[1:]:
        named = re.search(r"Inside `src/([a-z_]+)`", before)
        if named:
            units[named.group(1)] = layer_rows(block)
    return folders, units


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    folders, units = read_layout(root / "doc" / "DEVELOPING.md")
    src = root / "src"
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        rel = path.relative_to(src)
        folder = rel.parts[0] if len(rel.parts) > 1 else rel.name
        if folder not in folders:
            faults.append(f"src/{rel}: its folder is not in the Layout")
            continue
        stem = path.stem
        order = units.get(folder)
        if order is not None and stem not in order:
            faults.append(f"src/{rel}: unit {stem} is not placed in the Layout's src/{folder}")
        for included in INCLUDE.findall(path.read_text(encoding="utf-8")):
            parts = included.split("/")
            if len(parts) < 2:
                continue  # made by the build (version.h)
            other = parts[0]
            if other not in folders:
                faults.append(f"src/{rel}: includes {included}, of a folder not in the Layout")
            elif other != folder:
                if folders[other] <= folders[folder]:
                    faults.append(f"src/{rel}: includes {included}, which is not below {folder}/")
            elif order is not None:
                other_stem = pathlib.PurePath(parts[-1]).stem
                if other_stem == stem:
                    continue
                if other_stem not in order:
                    faults.append(f"src/{rel}: includes {included}, not placed in the Layout")
                elif stem in order and order[other_stem] <= order[stem]:
                    faults.append(f"src/{rel}: includes {included}, which is not below {stem}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
