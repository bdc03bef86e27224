#!/usr/bin/env python3
"""scripts/test with its tools replaced by stand-ins (the package check, the layer check, cmake, ctest,
Xvfb, the gallery and the real-system snapshot), so that each way out of the script is taken in a few
milliseconds: the snapshot must be compared on every one of them.

    test_command_test.py
"""
import os
import shutil
import stat
import subprocess
import tempfile
import unittest

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts")
CHANGED = "== The run changed the real system's data, plug-in, lock or pipe locations:"


def write_program(path, text):
    with open(path, "w", encoding="utf-8") as file:
        file.write("#!/usr/bin/env bash\n" + text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


class TestCommandTest(unittest.TestCase):
    def run_script(self, layers_status, ctest_status, system_changes):
        with tempfile.TemporaryDirectory() as top:
            scripts = os.path.join(top, "scripts")
            tools = os.path.join(top, "bin")
            os.makedirs(scripts)
            os.makedirs(tools)
            shutil.copy(os.path.join(SCRIPTS, "test"), scripts)
            write_program(os.path.join(scripts, "ensure-packages"), "exit 0\n")
            # Run through python3, as the script runs the real one.
            with open(os.path.join(scripts, "check-layers"), "w", encoding="utf-8") as file:
                file.write(f"import sys\nsys.exit({layers_status})\n")
            write_program(os.path.join(scripts, "journey-gallery"), "exit 0\n")
            # Each call lists one more object when the system changes, the same one otherwise.
            counter = os.path.join(top, "snapshots")
            write_program(os.path.join(scripts, "real-system-snapshot"),
                          f"echo x >>'{counter}'\n" +
                          (f"wc -l <'{counter}'\n" if system_changes else "echo 1\n"))
            write_program(os.path.join(tools, "cmake"), "exit 0\n")
            write_program(os.path.join(tools, "ctest"),
                          f"echo '100% tests passed, 0 tests failed out of 1'\nexit {ctest_status}\n")
            write_program(os.path.join(tools, "Xvfb"), "exit 0\n")
            environment = dict(os.environ, PATH=tools + os.pathsep + os.environ["PATH"],
                               QM_BUILD_DIR=os.path.join(top, "build"))
            result = subprocess.run([os.path.join(scripts, "test")], env=environment,
                                    capture_output=True, text=True, timeout=60)
            with open(counter, encoding="utf-8") as file:
                snapshots = file.read().count("x")
            return result, snapshots

    def test_the_snapshot_is_compared_on_every_way_out(self):
        cases = [
            # (what happens, layer check status, ctest status, system changes, expected exit)
            ("a failed first stage, system changed", 1, 0, True, 1),
            ("failed tests, system changed", 0, 8, True, 8),
            ("every stage passes, system changed", 0, 0, True, 1),
            ("a failed first stage, system untouched", 1, 0, False, 1),
            ("failed tests, system untouched", 0, 8, False, 8),
            ("every stage passes, system untouched", 0, 0, False, 0),
        ]
        for name, layers, ctest, changes, expected in cases:
            with self.subTest(name):
                result, snapshots = self.run_script(layers, ctest, changes)
                self.assertEqual(result.returncode, expected, result.stderr)
                self.assertEqual(snapshots, 2, "one snapshot before the run and one after it")
                self.assertEqual(CHANGED in result.stderr, changes, result.stderr)


if __name__ == "__main__":
    unittest.main()
