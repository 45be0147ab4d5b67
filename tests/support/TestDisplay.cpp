#include "support/TestDisplay.h"

#include <QMap>

namespace {
// The words that may follow "xvfb" in PALLWYN_TEST_DISPLAY, and the xvfb.sh option of each.
const QMap<QString, QString> &displayExtras()
{
    static const QMap<QString, QString> extras{
        {QStringLiteral("tray"), QStringLiteral("--tray")},
        {QStringLiteral("compositor"), QStringLiteral("--compositor")},
    };
    return extras;
}
} // namespace

bool TestDisplay::start(QString *error)
{
    const QString request = qEnvironmentVariable("PALLWYN_TEST_DISPLAY");
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("xcb") || request.isEmpty())
        return true;
    QStringList words = request.split(QLatin1Char('+'));
    if (words.takeFirst() != QLatin1String("xvfb")) {
        *error = QStringLiteral("PALLWYN_TEST_DISPLAY=%1: expected xvfb[+tray][+compositor]").arg(request);
        return false;
    }
    QStringList options;
    for (const QString &word : words) {
        if (!displayExtras().contains(word)) {
            *error = QStringLiteral("PALLWYN_TEST_DISPLAY=%1: unknown part \"%2\"").arg(request, word);
            return false;
        }
        options << displayExtras().value(word);
    }
    auto xvfb = std::make_unique<ServiceScript>(QStringLiteral("xvfb.sh"));
    if (!xvfb->start(options, error))
        return false;
    xvfb->exportValues({QStringLiteral("DISPLAY"), QStringLiteral("XAUTHORITY")});
    m_xvfb = std::move(xvfb);
    return true;
}
