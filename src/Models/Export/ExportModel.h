#pragma once

#include "Extensions/LanguageChangeWatcher.h"
#include "Extensions/Scheduler.h"
#include "Models/Export/ExportToFolder.h"
#include "Models/Export/ExportTopic.h"
#include "Models/Pages/PageEnvironment.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QString>

// The export page's state: the finished sessions by topic, which of them are ticked, which
// topics are open, the Copy button's feedback and what the last Save left out. One model a
// showing of the page: made with the page, gone with it (selections do not survive closing).
//
// The rows are what the list shows, in order: each topic, followed by its sessions while it is
// expanded. The listing, the clipboard text and the folder copy run on the environment's pool
// (a storage root of thousands of sessions must not hold up the panel); their results come back
// on the main thread.
//
// Thread: the main thread; every signal is emitted on it.
class ExportModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(PageEnvironment *environment READ environment WRITE setEnvironment NOTIFY environmentChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedCountText READ selectedCountText NOTIFY selectedCountTextChanged)
    Q_PROPERTY(CopyState copyState READ copyState NOTIFY copyStateChanged)
    // The Copy button's spinner and check mark, for the view.
    Q_PROPERTY(bool isCopying READ isCopying NOTIFY copyStateChanged)
    Q_PROPERTY(bool isCopyDone READ isCopyDone NOTIFY copyStateChanged)
    Q_PROPERTY(bool canCopy READ canCopy NOTIFY canCopyChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY canSaveChanged)
    Q_PROPERTY(QString saveNotice READ saveNotice NOTIFY saveNoticeChanged)

public:
    // The Copy button: ready, writing the clipboard (spinner), done (check mark).
    enum class CopyState { idle, copying, done };
    Q_ENUM(CopyState)

    // Every row answers every role; a role that does not apply to its kind gives 0 or false.
    enum Role {
        IsTopicRole = Qt::UserRole + 1, // a topic's row, else one of its sessions
        NameRole,                       // the topic's name, or the session's shown name
        SessionCountRole,               // topic rows: all its sessions, ticked or not
        CheckStateRole,                 // topic rows: CheckState as a number (unchecked, mixed, checked)
        IsSelectedRole,                 // session rows
        IsExpandedRole,                 // topic rows
    };

    static constexpr std::chrono::milliseconds copyConfirmDelay{300};
    static constexpr std::chrono::milliseconds copyConfirmDuration{1500};

    explicit ExportModel(QObject *parent = nullptr);
    ~ExportModel() override;

    PageEnvironment *environment() const { return m_environment; }
    // Set once, before anything else is asked of the model.
    void setEnvironment(PageEnvironment *environment);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<ExportTopic> &topics() const { return m_topics; }
    int selectedCount() const { return m_selectedCount; }
    // "<n> selected" (shown as it is), or the looked-up "No sessions selected".
    QString selectedCountText() const;
    CopyState copyState() const { return m_copyState; }
    bool isCopying() const { return m_copyState == CopyState::copying; }
    bool isCopyDone() const { return m_copyState == CopyState::done; }
    bool canCopy() const { return m_selectedCount > 0 && m_copyState == CopyState::idle; }
    // Save waits for a save under way; Copy's feedback does not hold it up.
    bool canSave() const { return m_selectedCount > 0 && !m_isSaving; }
    // What the last Save could not do, looked up; empty when it did everything.
    QString saveNotice() const;

    // Lists the storage root's finished sessions, all ticked and every topic open. The rows come
    // when the listing is done (rowsChanged() says so); a later call overtakes an earlier one.
    Q_INVOKABLE void loadTopics();
    // Ticks or unticks every session, those of closed topics included.
    Q_INVOKABLE void setAll(bool selected);
    // A topic row's box: all its sessions untick when all were ticked, else all tick.
    Q_INVOKABLE void toggleTopic(int row);
    // A topic row's chevron.
    Q_INVOKABLE void toggleExpanded(int row);
    // A session row's box.
    Q_INVOKABLE void toggleSession(int row);

    // Copy: the transcripts of the ticked sessions, in list order, onto the clipboard as one
    // text; the check mark 0.3 s after the clipboard was written, for 1.5 s. When no transcript
    // could be read the clipboard keeps what it held and no check mark shows.
    Q_INVOKABLE void performCopy();
    // Save: the folder dialog, then each ticked session's Session.md into <folder>/<topic>/<session>.
    Q_INVOKABLE void exportToFolder();

signals:
    void environmentChanged();
    void topicsLoaded();
    void selectionChanged();
    void selectedCountTextChanged();
    void copyStateChanged();
    void canCopyChanged();
    void canSaveChanged();
    void saveNoticeChanged();
    // The folder copy of a Save has ended.
    void saveFinished();

private:
    struct Row
    {
        int topic;
        int session; // -1 for the topic's own row
    };

    QList<ExportSession> selectedSessions() const;
    void setTopics(QList<ExportTopic> topics);
    void rebuildRows();
    int topicRow(int topic) const;
    void recountSelection();
    void announceTopicChange(int topic);
    void setCopyState(CopyState state);
    void finishCopy(bool copied);
    void finishSave(const ExportToFolder::Result &result);
    // Runs a change and emits the signals of the derived values that it changed.
    template <typename Change> void changing(Change &&change);

    QPointer<PageEnvironment> m_environment;
    QList<ExportTopic> m_topics;
    QList<Row> m_rows;
    int m_selectedCount = 0;
    CopyState m_copyState = CopyState::idle;
    bool m_isSaving = false;
    ExportToFolder::Result m_lastSave;
    quint64 m_listingToken = 0;
    Scheduler::Task m_copyStep;
    LanguageChangeWatcher m_languageWatcher;
};
