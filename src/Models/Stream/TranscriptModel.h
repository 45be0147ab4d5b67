#pragma once

#include "Models/SessionEvent.h"
#include "Models/Stream/DisplayBlockFolder.h"

#include <QAbstractListModel>
#include <QList>
#include <optional>

// The rows of the live transcript as a list model. Rows are keyed by their index (block ids repeat).
// A list that only grew since the last one is folded from where the last fold stopped: the last
// row changes or rows are added at the end, and no earlier row is touched, so a view keeps the
// layout of every older row. Any other new list is folded whole and only the rows that differ are
// replaced. Main thread only; every signal is emitted on it.
class TranscriptModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ rowCountProperty NOTIFY countChanged)

public:
    // What a row draws.
    enum class RowKind {
        Transcription, // a paragraph of speech
        UserNote,      // a typed note, at the right
        AgentNote,     // a coding agent's note, at the left
        Marker,        // a screenshot, a pasted image or a photo the phone announced
        Empty          // a delivered photo: a row that shows nothing
    };
    Q_ENUM(RowKind)

    enum Role {
        RowKindRole = Qt::UserRole + 1,
        TextRole,       // the paragraph's or the note's text
        FromDeviceRole, // a paragraph of system audio
        AgentRole,      // the agent's name as written
        TimeTextRole,   // "h:mm a", or empty when the timestamp does not parse
        MarkerTextRole, // the looked-up label, one space, the time text
        BlockIdRole
    };

    explicit TranscriptModel(QObject *parent = nullptr);
    ~TranscriptModel() override;

    // Takes the session's current events (log order, repeats removed). Nothing happens while the
    // number of events and the id of the last one stay as they were.
    void setEvents(const QList<SessionEvent> &events);

    const QList<DisplayBlock> &blocks() const { return m_folder.blocks(); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The marker labels are looked up in the interface language when a row is drawn; a language
    // switch redraws the marker rows.
    bool eventFilter(QObject *watched, QEvent *event) override;

    static RowKind rowKind(const DisplayBlock &block);
    // "Screenshot", "Pasted Image" or "Photo" for the events with a marker row, else empty.
    static QString markerLabelKey(SessionEvent::Kind kind);

signals:
    void countChanged();

private:
    int rowCountProperty() const { return rowCount(); }
    bool extendsFoldedEvents(const QList<SessionEvent> &events) const;
    void foldAppended(const QList<SessionEvent> &events, qsizetype from);
    void refold(const QList<SessionEvent> &events);
    void retranslateMarkers();

    DisplayBlockFolder m_folder;
    // What the last fold saw: how many events, the first and the last one. The list itself is not
    // kept, so that its owner's appends never have to copy it.
    std::optional<qsizetype> m_foldedCount; // none until the first fold
    std::optional<SessionEvent> m_firstEvent;
    std::optional<SessionEvent> m_lastEvent;
};
