#!/usr/bin/env python3
"""scripts/flake_hunt.sh against a made-up build folder of small shell programs: it runs each
program as ctest would (environment, working folder, time limit), keeps only the logs of failed
runs, sums the failures up by test and exits 1 when anything failed. Run by ctest
(test_flake_hunt) and by hand: python3 scripts/test_flake_hunt.py"""

import os
import shutil
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
HUNT = os.path.join(HERE, "flake_hunt.sh")

PASSES = """\
echo '[ RUN      ] Steady.Passes'
echo '[       OK ] Steady.Passes (0 ms)'
"""

# Fails in exactly one run of all its copies and rounds: the first to make the token folder.
FLAKY = """\
echo '[ RUN      ] Flaky.Sometimes'
if mkdir "$TOKEN" 2>/dev/null; then
  echo '[  FAILED  ] Flaky.Sometimes (3 ms)'
  echo '[  FAILED  ] 1 test, listed below:'
  echo '[  FAILED  ] Flaky.Sometimes'
  exit 1
fi
echo '[       OK ] Flaky.Sometimes (3 ms)'
"""

# Dies in the middle of a test, as a crash or an abort does.
CRASHES = """\
echo '[ RUN      ] Crashing.First'
echo '[       OK ] Crashing.First (1 ms)'
echo '[ RUN      ] Crashing.Second'
exit 134
"""

# Fails before any test starts.
BROKEN = """\
echo 'cannot load a library'
exit 3
"""

# Passes only with the environment and the working folder its test entry names.
PICKY = """\
[ "$GREETING" = "hello there" ] || { echo "GREETING is '$GREETING'"; exit 1; }
[ "$(pwd)" = "$EXPECTED_FOLDER" ] || { echo "ran in $(pwd)"; exit 1; }
echo '[ RUN      ] Picky.Setup'
echo '[       OK ] Picky.Setup (0 ms)'
"""

SLOW = """\
echo '[ RUN      ] Slow.Hangs'
sleep 30
"""


def cmake_quote(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


class FlakeHunt(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="pos-hunt-")
        self.addCleanup(shutil.rmtree, self.root)
        self.build = os.path.join(self.root, "build dir")
        self.folder = os.path.join(self.root, "work folder")
        os.makedirs(self.build)
        os.makedirs(self.folder)
        self.entries = []

    def program(self, name, body, environment=(), timeout=60):
        path = os.path.join(self.build, name + ".sh")
        with open(path, "w") as f:
            f.write("#!/bin/sh\n" + body)
        os.chmod(path, 0o755)
        environment = list(environment) + [
            "TOKEN=" + os.path.join(self.root, name + ".token")]
        self.entries.append(
            f"add_test({name} {cmake_quote(path)})\n"
            f"set_tests_properties({name} PROPERTIES"
            f" ENVIRONMENT {cmake_quote(';'.join(environment))}"
            f" TIMEOUT {timeout} WORKING_DIRECTORY {cmake_quote(self.folder)})\n")

    def hunt(self, *arguments, out="logs"):
        with open(os.path.join(self.build, "CTestTestfile.cmake"), "w") as f:
            f.write("".join(self.entries))
        self.out = os.path.join(self.root, out)
        return subprocess.run(
            ["bash", HUNT, "-b", self.build, "-o", self.out, *arguments],
            capture_output=True, text=True, timeout=120, cwd=self.root)

    def kept_logs(self):
        return sorted(os.path.relpath(os.path.join(folder, name), self.out)
                      for folder, _, names in os.walk(self.out)
                      for name in names if name.startswith("round"))

    def summary(self):
        with open(os.path.join(self.out, "summary.txt")) as f:
            return sorted(" ".join(line.split()) for line in f)

    def test_a_clean_hunt_exits_zero_and_keeps_no_log(self):
        self.program("test_steady", PASSES)
        self.program("test_picky", PICKY, ["GREETING=hello there",
                                           "EXPECTED_FOLDER=" + self.folder])
        result = self.hunt("-j", "3", "-r", "2")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("2 programs x 3 copies x 2 rounds = 12 runs, 0 failed", result.stdout)
        self.assertEqual(self.kept_logs(), [])

    def test_failures_are_summed_up_by_the_test_that_failed_or_was_running(self):
        self.program("test_steady", PASSES)
        self.program("test_flaky", FLAKY)
        self.program("test_crashes", CRASHES)
        self.program("test_broken", BROKEN)
        result = self.hunt("-j", "3", "-r", "2")
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn("4 programs x 3 copies x 2 rounds = 24 runs, 13 failed", result.stdout)
        self.assertEqual(self.summary(), [
            "1 test_flaky: Flaky.Sometimes",
            "6 test_broken (no failed test: exit 3)",
            "6 test_crashes: Crashing.Second (ended while running: exit 134)",
        ])
        logs = self.kept_logs()
        self.assertEqual(len([log for log in logs if log.startswith("test_flaky/")]), 1)
        self.assertFalse([log for log in logs if log.startswith("test_steady/")])
        with open(os.path.join(self.out, "test_broken", "round2-copy3.log")) as f:
            self.assertEqual(f.read(), "cannot load a library\nflake_hunt: exit 3\n")

    def test_a_run_past_its_time_limit_is_stopped_and_counted(self):
        self.program("test_slow", SLOW, timeout=1)
        result = self.hunt("-j", "2", "-r", "1")
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertEqual(self.summary(),
                         ["2 test_slow: Slow.Hangs (ended while running: exit 124)"])

    def test_the_pattern_picks_programs_and_a_pattern_matching_none_is_refused(self):
        self.program("test_steady", PASSES)
        self.program("test_broken", BROKEN)
        result = self.hunt("-j", "2", "-r", "1", "steady")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("1 programs x 2 copies x 1 rounds = 2 runs, 0 failed", result.stdout)
        result = self.hunt("nothing_is_called_this")
        self.assertEqual(result.returncode, 2)
        self.assertIn("no test program matches", result.stderr)

    def test_a_log_place_holding_other_files_is_refused_and_kept(self):
        self.program("test_steady", PASSES)
        mine = os.path.join(self.root, "notes", "mine.txt")
        os.makedirs(os.path.dirname(mine))
        with open(mine, "w") as f:
            f.write("keep me")
        for name, out in [("a folder of other files", "notes"), ("a file", "notes/mine.txt")]:
            with self.subTest(name):
                result = self.hunt(out=out)
                self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
                self.assertIn("holds other files", result.stderr)
                with open(mine) as f:
                    self.assertEqual(f.read(), "keep me")

    def test_a_folder_without_tests_is_refused(self):
        result = subprocess.run(["bash", HUNT, "-b", self.folder], capture_output=True,
                                text=True, timeout=60)
        self.assertEqual(result.returncode, 2)
        self.assertIn("build them first", result.stderr)


if __name__ == "__main__":
    unittest.main()
