#include "Services/Session/MarkdownGenerator.h"

#include "Extensions/DateFormatters.h"
#include "Extensions/Overloaded.h"

#include <QSet>
#include <QStringList>

QString MarkdownGenerator::deviceTag()
{
    return QStringLiteral("[System Audio] ");
}

namespace {

const QString kDash = QStringLiteral(" \u2014 ");

// The event's time as shown, or its raw timestamp when that does not parse.
QString shownTime(const QString &timestamp)
{
    const std::optional<QDateTime> date = iso8601Formatter().date(timestamp);
    return date ? displayTimestampFormatter().string(*date) : timestamp;
}

QStringList imageBlock(const QString &label, const QString &timestamp, const QString &filename)
{
    const QString target = QStringLiteral("(images/") + filename + QLatin1Char(')');
    return {QLatin1Char('[') + label + kDash + shownTime(timestamp) + QLatin1Char(']') + target,
            QStringLiteral("![]") + target};
}

QString frontMatterDataLine(QString path)
{
    path.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    path.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QStringLiteral("data: \"") + path + QLatin1Char('"');
}

class Renderer
{
public:
    explicit Renderer(const QList<SessionEvent> &events)
    {
        for (const SessionEvent &event : events) {
            if (const auto *delivered = event.as<PhotoDeliveredEvent>())
                m_deliveredRefs.insert(delivered->ref);
            else if (const auto *pending = event.as<PhotoPendingEvent>())
                m_pendingFilenames.insert(pending->filename);
        }
    }

    void render(const SessionEvent &event, const std::optional<QString> &dataPath)
    {
        std::visit(Overloaded{
                       [&](const SessionStartEvent &) {
                           if (dataPath)
                               m_lines << QStringLiteral("---") << frontMatterDataLine(*dataPath)
                                       << QStringLiteral("---") << QString();
                       },
                       [&](const TranscriptionChunkEvent &e) { renderChunk(e); },
                       [&](const UserNoteEvent &e) { openBlock({QStringLiteral("> ") + e.text}); },
                       [&](const AgentNoteEvent &e) {
                           openBlock({QStringLiteral("> **[") + e.agent + QStringLiteral("]** ") + e.text});
                       },
                       [&](const ScreenshotEvent &e) {
                           openBlock(imageBlock(QStringLiteral("Screenshot"), e.timestamp, e.filename));
                       },
                       [&](const PastedImageEvent &e) {
                           openBlock(imageBlock(QStringLiteral("Pasted Image"), e.timestamp, e.filename));
                       },
                       [&](const PhotoPendingEvent &e) {
                           if (m_deliveredRefs.contains(e.filename))
                               openBlock(imageBlock(QStringLiteral("Photo"), e.timestamp, e.filename));
                           else
                               openBlock({QStringLiteral("[Photo pending") + kDash + shownTime(e.timestamp) +
                                          QLatin1Char(']')});
                       },
                       [&](const PhotoDeliveredEvent &e) {
                           // A delivered photo that was announced is shown at its announcement.
                           if (!m_pendingFilenames.contains(e.ref))
                               openBlock(imageBlock(QStringLiteral("Photo"), e.timestamp, e.ref));
                       },
                       [&](const SessionEndEvent &) {},
                   },
                   event.payload());
    }

    QString text() const { return m_lines.join(QLatin1Char('\n')) + QLatin1Char('\n'); }

private:
    void renderChunk(const TranscriptionChunkEvent &chunk)
    {
        if (m_runSource == chunk.source) {
            m_lines.last() += QLatin1Char(' ') + chunk.text;
            return;
        }
        const QString prefix =
            chunk.source == AudioSource::device ? MarkdownGenerator::deviceTag() : QString();
        openBlock({prefix + chunk.text});
        m_runSource = chunk.source;
    }

    void openBlock(const QStringList &lines)
    {
        if (!m_lines.isEmpty())
            m_lines.append(QString());
        m_lines.append(lines);
        m_runSource.reset();
    }

    QSet<QString> m_deliveredRefs;
    QSet<QString> m_pendingFilenames;
    QStringList m_lines;
    std::optional<AudioSource> m_runSource;
};

} // namespace

QString MarkdownGenerator::generate(const QList<SessionEvent> &events,
                                    const std::optional<QString> &dataPath) const
{
    Renderer renderer(events);
    for (const SessionEvent &event : events)
        renderer.render(event, dataPath);
    return renderer.text();
}
