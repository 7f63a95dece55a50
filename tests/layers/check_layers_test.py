#!/usr/bin/env python3
"""The layer check on small trees of its own: what it must refuse, and what it must let pass."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402

# Each case: the files of a tree (path: text), and the fault expected (a part of its line), or
# None when the tree is sound.
CASES = [
    ("an include from a floor below",
     {"engine/platform/file_system.h": "", "engine/run/export_error.h": '#include "file_system.h"'},
     None),
    ("an include from two floors below",
     {"engine/platform/file_system.h": "",
      "engine/sources/line_reader.cpp": '#include "file_system.h"'},
     None),
    ("an include from the floor above",
     {"engine/platform/file_system.cpp": '#include "export.h"', "engine/export/export.h": ""},
     "engine/platform/file_system.cpp: includes export.h from engine/export"),
    ("an include from a floor beside",
     {"engine/formats/old_piko.cpp": '  #  include "output_file.h"',
      "engine/output/output_file.h": ""},
     "includes output_file.h from engine/output, not below engine/formats"),
    ("a header that is nowhere",
     {"ui/cli/command_line.cpp": '#include "missing.h"'},
     "includes missing.h, which is in no floor"),
    ("a folder that no floor names",
     {"engine/elsewhere/thing.cpp": ""},
     "engine/elsewhere/thing.cpp: its folder is no floor"),
    ("one header name in two floors",
     {"engine/run/names.h": "", "engine/document/names.h": ""},
     "the header name is also"),
    ("the generated version header in a front end",
     {"ui/cli/command_line.cpp": '#include "version.h"'},
     None),
    ("the generated version header in the engine's bottom floor",
     {"engine/platform/file_system.cpp": '#include "version.h"'},
     "includes version.h from engine/export"),
]


class CheckLayers(unittest.TestCase):
    def test_cases(self):
        for name, files, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                for path, text in files.items():
                    os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                    with open(os.path.join(root, path), "w", encoding="utf-8") as out:
                        out.write(text + "\n")
                found = check_layers.faults(root)
                if expected is None:
                    self.assertEqual(found, [])
                else:
                    self.assertEqual(len(found), 1, found)
                    self.assertIn(expected, found[0])


if __name__ == "__main__":
    unittest.main()
