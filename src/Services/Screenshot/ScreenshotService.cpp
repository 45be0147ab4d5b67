#include "Services/Screenshot/ScreenshotService.h"

#include "Extensions/DurableFile.h"
#include "Extensions/Error.h"
#include "Extensions/MainThread.h"
#include "Extensions/Storage.h"

#include <QDir>
#include <QFile>
#include <limits>
#include <optional>

namespace {

// Wide enough for one above the largest signed 64-bit number, and for the numbers taken after it
// when those names are taken too.
using FileNumber = __int128;

// How many taken names an exclusive create steps over before it gives up.
constexpr int maximumNameAttempts = 100000;

QString prefix(ScreenshotService::ImageKind kind)
{
    return kind == ScreenshotService::ImageKind::screenshot ? QStringLiteral("screenshot_")
                                                            : QStringLiteral("pasted_");
}

// "+7", "-5", "0007": an optional sign and one or more ASCII digits, within the signed 64-bit range.
std::optional<qint64> signedDecimal(QStringView text)
{
    qsizetype position = 0;
    bool negative = false;
    if (!text.isEmpty() && (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-'))) {
        negative = text[0] == QLatin1Char('-');
        position = 1;
    }
    if (position == text.size())
        return std::nullopt;
    FileNumber magnitude = 0;
    const FileNumber limit = FileNumber(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
    for (; position < text.size(); ++position) {
        const char16_t c = text[position].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        magnitude = magnitude * 10 + (c - u'0');
        if (magnitude > limit)
            return std::nullopt;
    }
    return static_cast<qint64>(negative ? -magnitude : magnitude);
}

// Decimal, zero-padded to at least three characters, a minus sign counting as one of them.
QString formatNumber(FileNumber number)
{
    const bool negative = number < 0;
    FileNumber magnitude = negative ? -number : number;
    QString digits;
    do {
        digits.prepend(QChar(u'0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude > 0);
    const qsizetype width = negative ? 2 : 3;
    if (digits.size() < width)
        digits = QString(width - digits.size(), QLatin1Char('0')) + digits;
    return negative ? QLatin1Char('-') + digits : digits;
}

QString filename(ScreenshotService::ImageKind kind, FileNumber number)
{
    return prefix(kind) + formatNumber(number) + QStringLiteral(".png");
}

FileNumber nextNumber(const QString &imagesFolder, ScreenshotService::ImageKind kind)
{
    const QString start = prefix(kind);
    const QString end = QStringLiteral(".png");
    std::optional<qint64> highest;
    const QStringList names =
        QDir(imagesFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (!name.startsWith(start) || !name.endsWith(end) || name.size() < start.size() + end.size())
            continue;
        const std::optional<qint64> number =
            signedDecimal(QStringView(name).mid(start.size(), name.size() - start.size() - end.size()));
        if (number && (!highest || *number > *highest))
            highest = number;
    }
    return highest ? FileNumber(*highest) + 1 : FileNumber(1);
}

[[noreturn]] void throwFileError(const QString &path, const QString &reason)
{
    throw Error(QStringLiteral("ScreenshotService"), 1,
                QStringLiteral("The image “%1” could not be written: %2").arg(path, reason));
}

} // namespace

ScreenshotService::ScreenshotService(std::shared_ptr<ScreenCapturer> capturer, QObject *parent)
    : QObject(parent), m_capturer(std::move(capturer))
{}

void ScreenshotService::captureFullScreen(ScreenCapturer::Completion done)
{
    if (m_capturer) {
        m_capturer->capture(std::move(done));
        return;
    }
    // Without a capturer there is no display to capture; the answer still comes later, as it would.
    runOnMain(this, [done = std::move(done)] { done(std::nullopt, nullptr); });
}

QString ScreenshotService::nextFilename(const QString &imagesFolder, ImageKind kind)
{
    return filename(kind, nextNumber(imagesFolder, kind));
}

QString ScreenshotService::nextScreenshotFilename(const QString &imagesFolder)
{
    return nextFilename(imagesFolder, ImageKind::screenshot);
}

QString ScreenshotService::nextPastedFilename(const QString &imagesFolder)
{
    return nextFilename(imagesFolder, ImageKind::pasted);
}

QString ScreenshotService::writeImage(const QString &imagesFolder, ImageKind kind, const QByteArray &png)
{
    Storage::ensureDirectoryExists(imagesFolder);
    const QDir folder(imagesFolder);
    FileNumber number = nextNumber(imagesFolder, kind);
    for (int attempt = 0; attempt < maximumNameAttempts; ++attempt, ++number) {
        const QString name = filename(kind, number);
        // Made new or not at all, and whole or not at all: a name someone else holds by now is
        // never replaced (the next number is taken), and a failed write leaves no file behind.
        if (DurableFile::writeNew(folder.filePath(name), png))
            return name;
    }
    throwFileError(folder.filePath(filename(kind, number)), QStringLiteral("every name is taken"));
}
