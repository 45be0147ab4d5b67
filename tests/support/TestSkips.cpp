#include "support/TestSkips.h"

#include <QStringList>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

bool skipsAreFailures()
{
    return qgetenv("PALLWYN_NO_SKIP") == "1";
}

// One line per skip: the reason's own lines joined.
QString oneLine(const QString &text)
{
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts).join(QStringLiteral("; "));
}

// Collects the reason of each GTEST_SKIP with the test it skipped. The test is the one started
// last: gtest holds its own lock while it reports a result, so the listener must not ask it.
class SkipRecorder : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart(const ::testing::TestInfo &test) override
    {
        m_test = QStringLiteral("%1.%2").arg(QString::fromUtf8(test.test_suite_name()), QString::fromUtf8(test.name()));
    }
    void OnTestEnd(const ::testing::TestInfo &) override { m_test.clear(); }

    void OnTestPartResult(const ::testing::TestPartResult &result) override
    {
        if (result.skipped())
            skips.append({m_test.isEmpty() ? QStringLiteral("(the set-up of every test)") : m_test,
                          QString::fromUtf8(result.message())});
    }

    QList<TestSkips::Skip> skips;

private:
    QString m_test;
};

} // namespace

int TestSkips::exitStatus(int runnerStatus, const QList<Skip> &skips)
{
    for (const Skip &skip : skips)
        fprintf(stderr, "pallwyn-skip: %s: %s\n", qPrintable(skip.test), qPrintable(oneLine(skip.reason)));
    // A runner's status may be its number of failures (Qt Quick Test's is): 77 of them must not
    // read as a skip, so any failure ends the program with 1.
    if (runnerStatus != 0)
        return 1;
    if (skips.isEmpty())
        return 0;
    if (skipsAreFailures()) {
        fprintf(stderr, "FAILED: %lld test(s) skipped for want of what is named above, and PALLWYN_NO_SKIP=1 "
                        "allows no skip\n",
                qint64(skips.size()));
        return 1;
    }
    fprintf(stderr, "%lld test(s) skipped: this machine lacks what is named above\n", qint64(skips.size()));
    return exitCode;
}

int TestSkips::runAllTests()
{
    auto *recorder = new SkipRecorder;
    ::testing::UnitTest::GetInstance()->listeners().Append(recorder); // the listener list owns it
    const int status = RUN_ALL_TESTS();
    return exitStatus(status, recorder->skips);
}
