#!/usr/bin/env bash
# Lists, after a CTest run, the tests that skipped (with PALLWYN_NO_SKIP=1: that failed instead of
# skipping) and why: the "pallwyn-skip: <test>: <reason>" lines their programs wrote
# (tests/support/TestSkips.h, tests/support/test_outcome.py), read from the run's log. CTest's own
# summary names a skipped test but not its reason.
#
#   scripts/skipped-tests.sh BUILD_DIR
set -euo pipefail
log="$1/Testing/Temporary/LastTest.log"
[[ -f $log ]] || exit 0
# The log holds each test's output in one block, headed "N/M Test: <name>".
reasons=$(awk '/^[0-9]+\/[0-9]+ Test: / { test = $3 }
               /^pallwyn-skip: / { sub(/^pallwyn-skip: /, ""); print "    " test ": " $0 }' "$log")
if [[ -n $reasons ]]; then
    if [[ ${PALLWYN_NO_SKIP:-} == 1 ]]; then
        echo "Failed, for PALLWYN_NO_SKIP=1 allows no skip, where this machine lacks what they need:"
    else
        echo "Skipped where this machine lacks what they need:"
    fi
    echo "$reasons"
fi
