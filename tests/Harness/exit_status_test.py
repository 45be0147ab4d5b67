"""A failure never ends a test with 77, the status CTest reads as a skip: neither the fuzz script
over a target that failed with one of libFuzzer's statuses, nor the Qt Quick test main after 77
failing QML tests (its runner's status is the number of failures)."""
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

SUPPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support")
sys.path.insert(0, SUPPORT)
import test_outcome  # noqa: E402

SOURCE_DIR = os.path.realpath(os.path.join(SUPPORT, "..", ".."))
SKIPPED = test_outcome.SKIP_EXIT_CODE


class FuzzScriptTest(unittest.TestCase):
    def run_stand_in(self, status):
        """scripts/fuzz.sh, from a tree of its own, runs a stand-in target that ends with status;
        the completed run."""
        root = tempfile.mkdtemp(prefix="pallwyn-fuzz-stand-in-")
        self.addCleanup(shutil.rmtree, root, ignore_errors=True)
        script = os.path.join(root, "scripts", "fuzz.sh")
        os.makedirs(os.path.dirname(script))
        os.symlink(os.path.join(SOURCE_DIR, "scripts", "fuzz.sh"), script)
        seeds = os.path.join(root, "tests", "fuzz", "corpus", "stand_in")
        os.makedirs(seeds)
        with open(os.path.join(seeds, "seed"), "w", encoding="utf-8") as seed:
            seed.write("seed")
        with open(os.path.join(root, "tests", "fuzz", "stand_in.dict"), "w", encoding="utf-8") as dictionary:
            dictionary.write('"word"\n')
        target = os.path.join(root, "build", "fuzz", "tests", "fuzz", "fuzz_stand_in")
        os.makedirs(os.path.dirname(target))
        with open(target, "w", encoding="utf-8") as program:
            program.write(f"#!/bin/sh\nexit {status}\n")
        os.chmod(target, stat.S_IRWXU)
        return subprocess.run(["bash", script, "run", "stand_in", "1"], capture_output=True, text=True, timeout=60,
                              check=False)

    def test_a_target_that_fails_fails_the_run_and_never_reads_as_a_skip(self):
        # libFuzzer's statuses: 77 for a crash, a deadly signal or a leak (its -error_exitcode), 70
        # for an input that ran too long (-timeout_exitcode), 1 for its own errors.
        for status in (77, 70, 1):
            with self.subTest(target_status=status):
                run = self.run_stand_in(status)
                self.assertNotIn(run.returncode, (0, SKIPPED), run.stderr)
                self.assertIn("/build/fuzz/findings/stand_in/", run.stderr)

    def test_a_target_that_ends_well_passes(self):
        run = self.run_stand_in(0)
        self.assertEqual(run.returncode, 0, run.stderr)


class QuickTestMainTest(unittest.TestCase):
    def test_seventy_seven_failing_qml_tests_fail_the_program(self):
        run = subprocess.run([os.environ["PALLWYN_QUICK_FAILURES"]], capture_output=True, text=True, timeout=120,
                             env=dict(os.environ, QT_QPA_PLATFORM="offscreen"), check=False)
        totals = [line for line in run.stdout.splitlines() if line.startswith("Totals: ")]
        report = f"status {run.returncode}; {totals}\n{run.stderr[-2000:]}"
        self.assertEqual(run.stdout.count("FAIL!  : "), 77, report)
        self.assertNotIn(run.returncode, (0, SKIPPED), report)


if __name__ == "__main__":
    test_outcome.main()
