"""How a Python test program ends, so that CTest shows a skip rather than a pass.

main() runs the module's tests as unittest.main() does. Each skip (a skipped test, or a class whose
setUpClass skipped) is written on a line of its own, "pallwyn-skip: <test>: <reason>" (the lines
that `make test` lists under the summary), and the program exits with 77, the SKIP_RETURN_CODE of
every test. Where PALLWYN_NO_SKIP=1 (CI, whose machine has every service the tests start), a skip
fails the program instead, naming what the machine lacked. A failure outranks a skip.
"""

import os
import sys
import unittest

SKIP_EXIT_CODE = 77


def exit_status(result, stream=sys.stderr):
    for test, reason in result.skipped:
        print(f"pallwyn-skip: {test.id().removeprefix('__main__.')}: {reason}", file=stream)
    if not result.wasSuccessful():
        return 1
    if not result.skipped:
        return 0
    if os.environ.get("PALLWYN_NO_SKIP") == "1":
        print(f"FAILED: {len(result.skipped)} test(s) skipped for want of what is named above, "
              "and PALLWYN_NO_SKIP=1 allows no skip", file=stream)
        return 1
    print(f"{len(result.skipped)} test(s) skipped: this machine lacks what is named above", file=stream)
    return SKIP_EXIT_CODE


def main(module="__main__"):
    program = unittest.main(module=module, exit=False)
    sys.exit(exit_status(program.result))
