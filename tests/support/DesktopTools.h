#pragma once

#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <optional>

// The X tools a person's desktop offers, run against the display of the test (DISPLAY and
// XAUTHORITY of this process): keys and clicks with xdotool, windows read back with xwininfo and
// xprop.

// Runs the program to its end; its standard output, or nothing when it failed.
inline std::optional<QString> runDesktopTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

// xdotool with the arguments, as in xdotool({"key", "super+shift+r"}).
inline bool xdotool(const QStringList &arguments)
{
    return runDesktopTool(QStringLiteral("xdotool"), arguments).has_value();
}

// The geometry of an X window as the X server reports it to another client.
inline QRect serverWindowGeometry(quintptr window)
{
    const std::optional<QString> info = runDesktopTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    if (!info)
        return {};
    const auto field = [&info](const char *name) {
        const QRegularExpression pattern(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(name)));
        return pattern.match(*info).captured(1).toInt();
    };
    return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
}

// One property of an X window as xprop prints it ("_NET_WM_STATE(ATOM) = ..."), or empty.
inline QString serverWindowProperty(quintptr window, const QString &property)
{
    return runDesktopTool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), property})
        .value_or(QString())
        .trimmed();
}
