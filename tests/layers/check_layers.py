#!/usr/bin/env python3
"""The floors of the code and the order they stand in, checked from the include lines.

Every source file under engine/ and ui/ belongs to the floor of its folder; a quoted include may
name a header of its own floor or of a floor below it, never one above or beside it. The same
order is in the CMake libraries (engine/CMakeLists.txt, ui/CMakeLists.txt), which refuse such an
include at compile time only as long as each library links what this table says: this check holds
the table itself, and a folder that no floor names, and a header name found twice.

Usage: check_layers.py SOURCE_DIR. Prints each fault and exits 1, or prints nothing and exits 0.
"""
import os
import re
import sys

# Each floor, with the floors it stands on directly (the ones its library links).
FLOORS = {
    "engine/platform": [],
    # Each system's side of the platform's interfaces, in the platform's library.
    "engine/platform/posix": ["engine/platform"],
    "engine/platform/windows": ["engine/platform"],
    "engine/document": ["engine/platform"],
    "engine/run": ["engine/platform"],
    "engine/sources": ["engine/run"],
    "engine/sources/disk": ["engine/sources", "engine/document"],
    "engine/sources/archive": ["engine/sources", "engine/document"],
    "engine/formats": ["engine/sources/disk", "engine/sources/archive"],
    "engine/output": ["engine/run", "engine/document"],
    "engine/export": ["engine/formats", "engine/output"],
    "ui/report": ["engine/export"],
    "ui/cli": ["ui/report"],
    "ui/model": ["ui/report"],
    "ui/qt": ["ui/cli", "ui/model"],
    # The Windows window takes its names between UTF-8 and UTF-16 as the Windows door does.
    "ui/win32": ["ui/cli", "ui/model", "engine/platform/windows"],
    "ui": ["ui/qt", "ui/win32"],
}
# Made by the build (engine/version.h.in), seen by every front end.
GENERATED = {"version.h": "engine/export"}
SOURCE_ENDINGS = (".h", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def below(floor):
    """The floors that `floor` may include from: itself and every floor under it."""
    seen, todo = set(), [floor]
    while todo:
        f = todo.pop()
        if f not in seen:
            seen.add(f)
            todo.extend(FLOORS[f])
    return seen


def faults(root):
    headers, files, found = {}, [], []
    for top in ("engine", "ui"):
        for folder, _, names in os.walk(os.path.join(root, top)):
            floor = os.path.relpath(folder, root).replace(os.sep, "/")
            for name in sorted(names):
                if not name.endswith(SOURCE_ENDINGS):
                    continue
                path = f"{floor}/{name}"
                if floor not in FLOORS:
                    found.append(f"{path}: its folder is no floor of the table")
                    continue
                files.append((path, floor))
                if name.endswith(".h"):
                    if name in headers:
                        found.append(f"{path}: the header name is also {headers[name]}")
                    headers.setdefault(name, path)
    for path, floor in files:
        with open(os.path.join(root, path), encoding="utf-8") as text:
            included = INCLUDE.findall(text.read())
        allowed = below(floor)
        for header in included:
            if header in GENERATED:
                home = GENERATED[header]
            elif header in headers:
                home = headers[header].rsplit("/", 1)[0]
            else:
                found.append(f"{path}: includes {header}, which is in no floor")
                continue
            if home not in allowed:
                found.append(f"{path}: includes {header} from {home}, not below {floor}")
    return found


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    found = faults(sys.argv[1])
    for fault in found:
        print(fault)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
