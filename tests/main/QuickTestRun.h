#pragma once

#include "support/TestSkips.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtQuickTest/quicktest.h>
#include <vector>

// quick_test_main_with_setup() with the QML tests' skips (TestCase.skip()) reported as a C++
// test's are (support/TestSkips.h). Qt Quick Test counts a skip as a pass; the run also writes its
// results as TAP to a temporary file, from which the skips and their reasons are read. The plain
// text still goes to standard output. A command line that chooses its own output (-o) is left as
// it is, and its skips are not looked for.
inline int runQuickTests(int argc, char **argv, const char *name, const char *folder, QObject *setup)
{
    std::vector<char *> arguments(argv, argv + argc);
    const bool ownOutput = std::any_of(arguments.begin(), arguments.end(),
                                       [](const char *argument) { return qstrcmp(argument, "-o") == 0; });
    QTemporaryDir resultsFolder;
    const QString tap = resultsFolder.filePath(QStringLiteral("results.tap"));
    QByteArray tapOutput = QFile::encodeName(tap) + ",tap";
    char output[] = "-o", textOutput[] = "-,txt";
    if (!ownOutput)
        arguments.insert(arguments.end(), {output, tapOutput.data(), output, textOutput});
    const int status = quick_test_main_with_setup(int(arguments.size()), arguments.data(), name, folder, setup);

    QList<TestSkips::Skip> skips;
    QFile results(tap);
    if (!ownOutput && results.open(QIODevice::ReadOnly)) {
        // "ok 3 - Case::test_name() # SKIP the reason"
        static const QRegularExpression skipLine(QStringLiteral(R"(^ok \d+ - (.*?) # SKIP ?(.*)$)"));
        for (const QByteArray &line : results.readAll().split('\n')) {
            const QRegularExpressionMatch match = skipLine.match(QString::fromUtf8(line));
            if (match.hasMatch())
                skips.append({match.captured(1), match.captured(2)});
        }
    }
    return TestSkips::exitStatus(status, skips);
}
