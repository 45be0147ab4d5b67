#include "Models/Stream/TranscriptModel.h"

#include <QCoreApplication>
#include <QEvent>

TranscriptModel::TranscriptModel(QObject *parent) : QAbstractListModel(parent)
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
}

TranscriptModel::~TranscriptModel() = default;

void TranscriptModel::setEvents(const QList<SessionEvent> &events)
{
    const std::optional<QString> lastId =
        events.isEmpty() ? std::nullopt : std::optional<QString>(events.last().id());
    const std::optional<QString> foldedLastId =
        m_lastEvent ? std::optional<QString>(m_lastEvent->id()) : std::nullopt;
    if (m_foldedCount == events.size() && foldedLastId == lastId)
        return;
    const int rowsBefore = rowCount();
    if (extendsFoldedEvents(events))
        foldAppended(events, *m_foldedCount);
    else
        refold(events);
    m_foldedCount = events.size();
    m_firstEvent = events.isEmpty() ? std::nullopt : std::optional<SessionEvent>(events.first());
    m_lastEvent = events.isEmpty() ? std::nullopt : std::optional<SessionEvent>(events.last());
    if (rowCount() != rowsBefore)
        emit countChanged();
}

// During a session the list only grows by appends. The last event folded before must still stand
// at its place (and the first one, so that another session's list is not taken for this one).
bool TranscriptModel::extendsFoldedEvents(const QList<SessionEvent> &events) const
{
    if (!m_foldedCount || events.size() <= *m_foldedCount)
        return false;
    if (*m_foldedCount == 0)
        return true;
    return events.first() == *m_firstEvent && events.at(*m_foldedCount - 1) == *m_lastEvent;
}

void TranscriptModel::foldAppended(const QList<SessionEvent> &events, qsizetype from)
{
    for (qsizetype i = from; i < events.size(); ++i) {
        const SessionEvent &event = events.at(i);
        switch (m_folder.changeFor(event)) {
        case DisplayBlockFolder::Change::none:
            break;
        case DisplayBlockFolder::Change::lastBlockChanged: {
            m_folder.append(event);
            const QModelIndex last = index(rowCount() - 1);
            emit dataChanged(last, last, {TextRole});
            break;
        }
        case DisplayBlockFolder::Change::blockAppended:
            beginInsertRows({}, rowCount(), rowCount());
            m_folder.append(event);
            endInsertRows();
            break;
        }
    }
}

// Folds the whole list and replaces only what differs: rows equal to the old ones at the start
// stay untouched, rows that both lists have are changed in place, and the rest is inserted at the
// end or removed from it.
void TranscriptModel::refold(const QList<SessionEvent> &events)
{
    DisplayBlockFolder folded;
    for (const SessionEvent &event : events)
        folded.append(event);

    const QList<DisplayBlock> &oldBlocks = m_folder.blocks();
    const QList<DisplayBlock> &newBlocks = folded.blocks();
    const qsizetype shared = std::min(oldBlocks.size(), newBlocks.size());
    qsizetype firstDifferent = 0;
    while (firstDifferent < shared && oldBlocks.at(firstDifferent) == newBlocks.at(firstDifferent))
        ++firstDifferent;

    if (newBlocks.size() > oldBlocks.size())
        beginInsertRows({}, int(oldBlocks.size()), int(newBlocks.size() - 1));
    else if (newBlocks.size() < oldBlocks.size())
        beginRemoveRows({}, int(newBlocks.size()), int(oldBlocks.size() - 1));
    const qsizetype oldSize = oldBlocks.size();
    m_folder = std::move(folded);
    if (m_folder.blocks().size() > oldSize)
        endInsertRows();
    else if (m_folder.blocks().size() < oldSize)
        endRemoveRows();
    if (firstDifferent < shared)
        emit dataChanged(index(int(firstDifferent)), index(int(shared - 1)));
}

int TranscriptModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_folder.blocks().size());
}

TranscriptModel::RowKind TranscriptModel::rowKind(const DisplayBlock &block)
{
    switch (block.kind) {
    case DisplayBlock::Kind::mergedTranscription:
        return RowKind::Transcription;
    case DisplayBlock::Kind::agentNote:
        return RowKind::AgentNote;
    case DisplayBlock::Kind::singleEvent:
        break;
    }
    if (block.event.kind() == SessionEvent::Kind::userNote)
        return RowKind::UserNote;
    return markerLabelKey(block.event.kind()).isEmpty() ? RowKind::Empty : RowKind::Marker;
}

QString TranscriptModel::markerLabelKey(SessionEvent::Kind kind)
{
    switch (kind) {
    // Marked for the label tables; looked up when a row is drawn.
    case SessionEvent::Kind::screenshot:
        return QStringLiteral(QT_TRANSLATE_NOOP("L", "Screenshot"));
    case SessionEvent::Kind::pastedImage:
        return QStringLiteral(QT_TRANSLATE_NOOP("L", "Pasted Image"));
    case SessionEvent::Kind::photoPending:
        return QStringLiteral(QT_TRANSLATE_NOOP("L", "Photo"));
    default:
        return {};
    }
}

QVariant TranscriptModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const DisplayBlock &block = m_folder.blocks().at(index.row());
    const bool single = block.kind == DisplayBlock::Kind::singleEvent;
    switch (role) {
    case RowKindRole:
        return QVariant::fromValue(rowKind(block));
    case TextRole:
        if (single)
            if (const UserNoteEvent *note = block.event.as<UserNoteEvent>())
                return note->text;
        return block.text;
    case FromDeviceRole:
        return block.kind == DisplayBlock::Kind::mergedTranscription && block.source == AudioSource::device;
    case AgentRole:
        return block.agent;
    case TimeTextRole:
        // A single event's time is written each time its row is drawn; an agent note's when folded.
        return single ? displayTimeText(block.event.timestamp()) : block.timestamp;
    case MarkerTextRole: {
        const QString key = single ? markerLabelKey(block.event.kind()) : QString();
        if (key.isEmpty())
            return QString();
        const QString label = QCoreApplication::translate("L", key.toUtf8().constData());
        return label + QLatin1Char(' ') + displayTimeText(block.event.timestamp());
    }
    case BlockIdRole:
        return block.id;
    default:
        return {};
    }
}

QHash<int, QByteArray> TranscriptModel::roleNames() const
{
    return {{RowKindRole, "rowKind"},     {TextRole, "text"},
            {FromDeviceRole, "fromDevice"}, {AgentRole, "agent"},
            {TimeTextRole, "timeText"},   {MarkerTextRole, "markerText"},
            {BlockIdRole, "blockId"}};
}

bool TranscriptModel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::LanguageChange)
        retranslateMarkers();
    return QAbstractListModel::eventFilter(watched, event);
}

void TranscriptModel::retranslateMarkers()
{
    const QList<DisplayBlock> &blocks = m_folder.blocks();
    for (int row = 0; row < blocks.size(); ++row)
        if (rowKind(blocks.at(row)) == RowKind::Marker)
            emit dataChanged(index(row), index(row), {MarkerTextRole});
}
