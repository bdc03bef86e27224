#!/usr/bin/env python3
"""scripts/check-layers on small trees built from its own table of floors, with faults planted one at a
time, and on the real tree given as the argument.

    check_layers_test.py SOURCE_ROOT
"""
import os
import subprocess
import sys
import tempfile
import types
import unittest

SOURCE_ROOT = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else None
SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers")

# The script has no .py name, so it is run into a module of its own.
check_layers = types.ModuleType("check_layers")
with open(SCRIPT, encoding="utf-8") as source:
    exec(compile(source.read(), SCRIPT, "exec"), check_layers.__dict__)


def target(library):
    return "qm_" + library.replace("/", "_")


def write(root, relative, text):
    path = os.path.join(root, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "a", encoding="utf-8") as file:
        file.write(text)


def make_tree(root):
    """One header per floor that includes a header of each floor it stands on, and a CMakeLists that
    links those floors, as the real tree does."""
    for library, stands_on in check_layers.FLOORS:
        includes = "".join(f'#include "{lower}/piece.h"\n' for lower in stands_on)
        write(root, f"{library}/piece.h", "#pragma once\n" + includes)
        write(root, f"{library}/CMakeLists.txt",
              f"qm_folder_library({target(library)} DEPENDS {' '.join(map(target, stands_on))} Boost::boost)\n")


class CheckLayersTest(unittest.TestCase):
    def check_with(self, relative, text):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root)
            write(root, relative, text)
            return check_layers.check(root)

    def test_a_tree_that_follows_the_floors_passes(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root)
            self.assertEqual(check_layers.check(root), [])

    def test_includes_and_links_beneath_or_beside_are_allowed(self):
        allowed = [
            ("app/entry.cpp", '#include "ui/gfx/piece.h"\n#include "platform/linux/posix/piece.h"\n'),
            ("platform/linux/window/host.cpp", '#include "ui/widgets/piece.h"\n#include <SDL.h>\n'),
            ("frontend/screen.cpp", '#include "engine/piece.h"\n#include "platform/linux/window/piece.h"\n'),
            ("ui/gfx/canvas.cpp", '#include <cairo.h>\n#include <vector>\n#include "ui/gfx/piece.h"\n'),
            ("ui/core/CMakeLists.txt", "target_link_libraries(qm_ui_core PRIVATE qm_platform_linux_posix)\n"),
        ]
        for relative, text in allowed:
            with self.subTest(relative):
                self.assertEqual(self.check_with(relative, text), [])

    def test_each_planted_upward_or_sideways_reach_is_reported(self):
        planted = [
            # The runtime reaching the operating-system layer above it.
            ("sdk/src/common/util/logging.cpp", '#include "platform/linux/piece.h"\n', "platform/linux"),
            # The POSIX floor is a folder of its own beneath the runtime, not part of platform/linux.
            ("platform/linux/posix/unique_fd.h", '#include "sdk/src/common/util/piece.h"\n',
             "sdk/src/common/util"),
            # The widgets reaching the window host above them.
            ("ui/widgets/popup_host.cpp", '#include "platform/linux/window/piece.h"\n',
             "platform/linux/window"),
            # The toolkit reaching across into the operating-system layer.
            ("ui/core/color_theme.cpp", '#include "platform/linux/piece.h"\n', "platform/linux"),
            ("engine/plugin.cpp", '#include "ui/gfx/piece.h"\n', "ui/gfx"),
            ("frontend/screen.h", '#include <app/piece.h>\n', "app"),
            ("platform/linux/clipboard.cpp", "#include <SDL.h>\n", "SDL.h"),
            ("ui/core/surface.cpp", "#include <cairo.h>\n", "cairo.h"),
            # The link that made the runtime and the platform need each other.
            ("platform/linux/CMakeLists.txt",
             "target_link_libraries(qm_sdk_src_common_util PUBLIC qm_platform_linux)\n", "qm_platform_linux"),
            ("ui/widgets/CMakeLists.txt",
             "target_link_libraries(qm_ui_widgets\n    PUBLIC qm_platform_linux_window)\n",
             "qm_platform_linux_window"),
        ]
        for relative, text, named in planted:
            with self.subTest(relative):
                problems = self.check_with(relative, text)
                self.assertEqual(len(problems), 1, problems)
                self.assertTrue(problems[0].startswith(relative), problems[0])
                self.assertIn(named, problems[0])

    def test_a_missing_floor_folder_is_reported(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root)
            os.remove(os.path.join(root, "net", "piece.h"))
            os.remove(os.path.join(root, "net", "CMakeLists.txt"))
            os.rmdir(os.path.join(root, "net"))
            self.assertEqual(check_layers.check(root), ["net: the folder of this floor is missing"])

    def test_a_table_that_names_a_floor_before_what_it_stands_on_is_refused(self):
        with self.assertRaises(ValueError):
            check_layers.beneath([("ui/core", ["ui/gfx"]), ("ui/gfx", [])])

    def test_the_command_fails_on_a_planted_include_and_names_it(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root)
            write(root, "net/http.cpp", '#include "engine/piece.h"\n')
            run = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
            self.assertEqual(run.returncode, 1)
            self.assertIn("net/http.cpp:1: net includes engine/piece.h", run.stdout)

    @unittest.skipIf(SOURCE_ROOT is None, "no source tree given")
    def test_the_source_tree_follows_the_floors(self):
        run = subprocess.run([sys.executable, SCRIPT, SOURCE_ROOT], capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)


if __name__ == "__main__":
    unittest.main()
