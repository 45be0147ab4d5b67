#include "Models/Export/ExportClipboard.h"

#include "Models/Export/ExportTranscript.h"

#include <QStringDecoder>

namespace ExportClipboard {

namespace {

const QString kSeparator = QStringLiteral("\n\n---\n\n");

// The transcript's text, when it reads and is UTF-8.
std::optional<QString> markdownOf(const ExportSession &session)
{
    const std::optional<ExportTranscript::Content> content = ExportTranscript::read(session);
    if (!content)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(content->bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

QString entry(const ExportSession &session, const QString &markdown)
{
    return QStringLiteral("# Topic: ") + session.topicName + QStringLiteral(" / Session: ") + session.displayName
           + QStringLiteral("\n\n") + markdown;
}

std::optional<QString> text(const QList<ExportSession> &sessions)
{
    QString joined;
    bool any = false;
    for (const ExportSession &session : sessions) {
        const std::optional<QString> markdown = markdownOf(session);
        if (!markdown)
            continue;
        if (any)
            joined += kSeparator;
        joined += entry(session, *markdown);
        any = true;
    }
    if (!any)
        return std::nullopt;
    return joined;
}

} // namespace ExportClipboard
