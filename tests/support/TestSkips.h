#pragma once

#include <QList>
#include <QString>

// How a test program that skipped a test ends, so that CTest shows the skip rather than a pass.
// Each skip is written on a line of its own, "pallwyn-skip: <test>: <reason>" (the lines that
// `make test` lists under the summary), and the program exits with exitCode, the SKIP_RETURN_CODE
// of every test. Where PALLWYN_NO_SKIP=1 (CI, whose machine has every service the tests start), a
// skip fails the program instead, naming what the machine lacked. A failure outranks a skip.
namespace TestSkips {

inline constexpr int exitCode = 77;

struct Skip
{
    QString test;
    QString reason;
};

// The exit status of a program whose test runner returned runnerStatus (0: no failure) and which
// skipped skips: 1 after any failure, whatever runnerStatus was; writes the skip lines (and, where
// skips are not allowed, why the program fails) to stderr.
int exitStatus(int runnerStatus, const QList<Skip> &skips);

// RUN_ALL_TESTS() with every GTEST_SKIP recorded (in a test, its fixture or a global
// environment), ended by exitStatus(). Call it in place of RUN_ALL_TESTS().
int runAllTests();

} // namespace TestSkips
