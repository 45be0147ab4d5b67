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
    const auto lastId = [](const QList<SessionEvent> &list) {
        return list.isEmpty() ? std::optional<QString>() : std::optional<QString>(list.last().id());
    };
    if (m_foldedCount == events.size() && lastId(m_events) == lastId(events))
        return;
    const int rowsBefore = rowCount();
    if (m_foldedCount && extendsCurrentEvents(events))
        foldAppended(events);
    else
        refold(events);
    m_events = events;
    m_foldedCount = events.size();
    if (rowCount() != rowsBefore)
        emit countChanged();
}

// During a session the list only grows by appends. The last event folded before must still stand
// at its place (and the first one, so that another session's list of the same length is not taken
// for this one).
bool TranscriptModel::extendsCurrentEvents(const QList<SessionEvent> &events) const
{
    if (events.size() <= m_events.size())
        return false;
    if (m_events.isEmpty())
        return true;
    return events.first() == m_events.first() && events.at(m_events.size() - 1) == m_events.last();
}

void TranscriptModel::foldAppended(const QList<SessionEvent> &events)
{
    for (qsizetype i = m_events.size(); i < events.size(); ++i) {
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
        return RowKind::transcription;
    case DisplayBlock::Kind::agentNote:
        return RowKind::agentNote;
    case DisplayBlock::Kind::singleEvent:
        break;
    }
    if (block.event.kind() == SessionEvent::Kind::userNote)
        return RowKind::userNote;
    return markerLabelKey(block.event.kind()).isEmpty() ? RowKind::empty : RowKind::marker;
}

QString TranscriptModel::markerLabelKey(SessionEvent::Kind kind)
{
    switch (kind) {
    case SessionEvent::Kind::screenshot:
        return QStringLiteral("Screenshot");
    case SessionEvent::Kind::pastedImage:
        return QStringLiteral("Pasted Image");
    case SessionEvent::Kind::photoPending:
        return QStringLiteral("Photo");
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
        if (rowKind(blocks.at(row)) == RowKind::marker)
            emit dataChanged(index(row), index(row), {MarkerTextRole});
}
