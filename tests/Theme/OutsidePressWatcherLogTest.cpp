// What the program's start-up says about presses in other programs: on a Wayland desktop, whose X
// display does not show them, one line in the log that a dropdown list closes on the loss of the
// focus instead; elsewhere nothing.
#include "App/DesktopBackends.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {
QStringList &logged()
{
    static QStringList lines;
    return lines;
}

void keepLine(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    logged() << QStringLiteral("%1: %2").arg(QLatin1String(context.category), message);
}
} // namespace

TEST(OutsidePressWatcherLogTest, AWaylandDesktopSaysOnceThatFocusLossClosesADropdownList)
{
    const QtMessageHandler previous = qInstallMessageHandler(keepLine);
    DesktopBackends(false).setUpOutsidePresses();
    const QStringList onX11 = logged();
    DesktopBackends(true).setUpOutsidePresses();
    qInstallMessageHandler(previous);

    EXPECT_EQ(onX11.join(u'\n').toStdString(), "");
    EXPECT_EQ(logged().join(u'\n').toStdString(),
              "com.pallwyn.app.OutsidePressWatcher: Presses in other programs cannot be seen on this desktop: a "
              "dropdown list closes when Pallwyn loses the focus instead");
}
