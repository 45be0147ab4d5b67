#include "Models/Export/ExportModel.h"

#include "Extensions/MainThread.h"
#include "Extensions/Storage.h"
#include "Models/Export/ExportClipboard.h"
#include "Models/Export/ExportListing.h"
#include "Models/Pages/PageEnvironment.h"

#include <QCoreApplication>

ExportModel::ExportModel(QObject *parent)
    : QAbstractListModel(parent),
      m_languageWatcher(
          [this] {
              emit selectedCountTextChanged();
              emit saveNoticeChanged();
          },
          this)
{
}

ExportModel::~ExportModel() = default;

void ExportModel::setEnvironment(PageEnvironment *environment)
{
    if (environment == m_environment)
        return;
    m_environment = environment;
    emit environmentChanged();
}

template <typename Change> void ExportModel::changing(Change &&change)
{
    const int count = m_selectedCount;
    const CopyState copyState = m_copyState;
    const bool canCopyBefore = canCopy();
    const bool canSaveBefore = canSave();
    change();
    if (count != m_selectedCount) {
        emit selectionChanged();
        emit selectedCountTextChanged();
    }
    if (copyState != m_copyState)
        emit copyStateChanged();
    if (canCopyBefore != canCopy())
        emit canCopyChanged();
    if (canSaveBefore != canSave())
        emit canSaveChanged();
}

// MARK: Rows

int ExportModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ExportModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows[index.row()];
    const ExportTopic &topic = m_topics[row.topic];
    const bool isTopic = row.session < 0;
    switch (role) {
    case IsTopicRole:
        return isTopic;
    case NameRole:
        return isTopic ? topic.name : topic.sessions[row.session].displayName;
    case SessionCountRole:
        return isTopic ? int(topic.sessions.size()) : 0;
    case CheckStateRole:
        return isTopic ? int(topic.checkState()) : 0;
    case IsSelectedRole:
        return !isTopic && topic.sessions[row.session].isSelected;
    case IsExpandedRole:
        return isTopic && topic.isExpanded;
    default:
        return {};
    }
}

QHash<int, QByteArray> ExportModel::roleNames() const
{
    return {{IsTopicRole, "isTopic"},
            {NameRole, "name"},
            {SessionCountRole, "sessionCount"},
            {CheckStateRole, "checkState"},
            {IsSelectedRole, "isSelected"},
            {IsExpandedRole, "isExpanded"}};
}

void ExportModel::rebuildRows()
{
    m_rows.clear();
    for (int t = 0; t < m_topics.size(); ++t) {
        m_rows.append(Row{t, -1});
        if (m_topics[t].isExpanded)
            for (int s = 0; s < m_topics[t].sessions.size(); ++s)
                m_rows.append(Row{t, s});
    }
}

int ExportModel::topicRow(int topic) const
{
    for (int row = 0; row < m_rows.size(); ++row)
        if (m_rows[row].topic == topic && m_rows[row].session < 0)
            return row;
    return -1;
}

// MARK: Listing

void ExportModel::loadTopics()
{
    if (!m_environment)
        return;
    const quint64 token = ++m_listingToken;
    const QString root = Storage::pallwynRoot();
    QPointer<ExportModel> self(this);
    m_environment->workers().start([root, token, self] {
        QList<ExportTopic> topics = ExportListing::loadTopics(root);
        runOnMain(self, [self, token, topics = std::move(topics)]() mutable {
            if (token == self->m_listingToken)
                self->setTopics(std::move(topics));
        });
    });
}

void ExportModel::setTopics(QList<ExportTopic> topics)
{
    changing([&] {
        beginResetModel();
        m_topics = std::move(topics);
        rebuildRows();
        endResetModel();
        recountSelection();
    });
    emit topicsLoaded();
}

// MARK: Selection

void ExportModel::recountSelection()
{
    int count = 0;
    for (const ExportTopic &topic : m_topics)
        count += int(topic.selectedCount());
    m_selectedCount = count;
}

void ExportModel::announceTopicChange(int topic)
{
    const int first = topicRow(topic);
    if (first < 0)
        return;
    const int last = m_topics[topic].isExpanded ? first + int(m_topics[topic].sessions.size()) : first;
    emit dataChanged(index(first), index(last), {CheckStateRole, IsSelectedRole});
}

QList<ExportSession> ExportModel::selectedSessions() const
{
    QList<ExportSession> selected;
    for (const ExportTopic &topic : m_topics)
        for (const ExportSession &session : topic.sessions)
            if (session.isSelected)
                selected.append(session);
    return selected;
}

void ExportModel::setAll(bool selected)
{
    changing([&] {
        for (ExportTopic &topic : m_topics)
            for (ExportSession &session : topic.sessions)
                session.isSelected = selected;
        recountSelection();
    });
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {CheckStateRole, IsSelectedRole});
}

void ExportModel::toggleTopic(int row)
{
    if (row < 0 || row >= m_rows.size() || m_rows[row].session >= 0)
        return;
    const int t = m_rows[row].topic;
    const bool select = m_topics[t].checkState() != CheckState::checked;
    changing([&] {
        for (ExportSession &session : m_topics[t].sessions)
            session.isSelected = select;
        recountSelection();
    });
    announceTopicChange(t);
}

void ExportModel::toggleSession(int row)
{
    if (row < 0 || row >= m_rows.size() || m_rows[row].session < 0)
        return;
    const Row at = m_rows[row];
    changing([&] {
        ExportSession &session = m_topics[at.topic].sessions[at.session];
        session.isSelected = !session.isSelected;
        m_selectedCount += session.isSelected ? 1 : -1;
    });
    announceTopicChange(at.topic);
}

void ExportModel::toggleExpanded(int row)
{
    if (row < 0 || row >= m_rows.size() || m_rows[row].session >= 0)
        return;
    const int t = m_rows[row].topic;
    ExportTopic &topic = m_topics[t];
    const int sessions = int(topic.sessions.size());
    if (topic.isExpanded) {
        beginRemoveRows(QModelIndex(), row + 1, row + sessions);
        topic.isExpanded = false;
        m_rows.remove(row + 1, sessions);
        endRemoveRows();
    } else {
        beginInsertRows(QModelIndex(), row + 1, row + sessions);
        topic.isExpanded = true;
        m_rows.insert(row + 1, sessions, Row{t, 0});
        for (int s = 0; s < sessions; ++s)
            m_rows[row + 1 + s].session = s;
        endInsertRows();
    }
    emit dataChanged(index(row), index(row), {IsExpandedRole});
}

QString ExportModel::selectedCountText() const
{
    if (m_selectedCount > 0)
        return QString::number(m_selectedCount) + QStringLiteral(" selected");
    return QCoreApplication::translate("L", "No sessions selected");
}

// MARK: Copy

void ExportModel::setCopyState(CopyState state)
{
    changing([&] { m_copyState = state; });
}

void ExportModel::performCopy()
{
    if (!canCopy() || !m_environment)
        return;
    setCopyState(CopyState::copying);
    // The clipboard is written even when the page has closed meanwhile: closing does not stop a copy.
    QPointer<ExportModel> self(this);
    QPointer<PageEnvironment> environment(m_environment);
    m_environment->workers().start([sessions = selectedSessions(), self, environment] {
        std::optional<QString> text = ExportClipboard::text(sessions);
        runOnMain(environment, [self, environment, text = std::move(text)] {
            if (text && environment->clipboard())
                environment->clipboard()->setText(*text);
            if (self)
                self->finishCopy(text.has_value());
        });
    });
}

void ExportModel::finishCopy(bool copied)
{
    if (!copied || !m_environment) {
        setCopyState(CopyState::idle);
        return;
    }
    // The steps are dropped with the model: a page shown again starts with its own state.
    m_copyStep = m_environment->scheduler().schedule(copyConfirmDelay, [this] {
        setCopyState(CopyState::done);
        if (m_environment)
            m_copyStep = m_environment->scheduler().schedule(copyConfirmDuration,
                                                             [this] { setCopyState(CopyState::idle); });
    });
}

// MARK: Save

void ExportModel::exportToFolder()
{
    if (!canSave() || !m_environment || !m_environment->folderPicker())
        return;
    QPointer<ExportModel> self(this);
    const std::optional<QString> folder = m_environment->folderPicker()->chooseFolder(
        {QCoreApplication::translate("L", "Choose"),
         QCoreApplication::translate("L", "Select a folder to export sessions"), QString()});
    // The dialog ran its own event loop: the page may have gone meanwhile.
    if (!folder || !self || !m_environment)
        return;
    changing([&] { m_isSaving = true; });
    m_lastSave = {};
    emit saveNoticeChanged();
    m_environment->workers().start([sessions = selectedSessions(), folder = *folder, self] {
        const ExportToFolder::Result result = ExportToFolder::run(sessions, folder);
        runOnMain(self, [self, result] { self->finishSave(result); });
    });
}

void ExportModel::finishSave(const ExportToFolder::Result &result)
{
    m_lastSave = result;
    changing([&] { m_isSaving = false; });
    emit saveNoticeChanged();
    emit saveFinished();
}

QString ExportModel::saveNotice() const
{
    QStringList lines;
    if (m_lastSave.skipped > 0)
        lines << QCoreApplication::translate("L", "%1 skipped: Session.md already there").arg(m_lastSave.skipped);
    if (m_lastSave.failed > 0)
        lines << QCoreApplication::translate("L", "%1 could not be saved").arg(m_lastSave.failed);
    return lines.join(QLatin1Char('\n'));
}
