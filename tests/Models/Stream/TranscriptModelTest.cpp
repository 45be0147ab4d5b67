#include "Models/Stream/TranscriptModel.h"
#include "Models/Stream/StreamEvents.h"
#include "support/SessionEventPrinter.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTranslator>
#include <gtest/gtest.h>

using namespace StreamEvents;

namespace {

// Records which rows a view would have to lay out again.
struct RowChanges
{
    explicit RowChanges(TranscriptModel &model)
        : resets(&model, &QAbstractItemModel::modelReset), removed(&model, &QAbstractItemModel::rowsRemoved),
          inserted(&model, &QAbstractItemModel::rowsInserted), changed(&model, &QAbstractItemModel::dataChanged)
    {
    }
    // The lowest row that any change touched since the last look, or -1.
    int lowestTouchedRow()
    {
        int lowest = -1;
        const auto take = [&](int row) { lowest = lowest < 0 ? row : std::min(lowest, row); };
        for (const QList<QVariant> &args : inserted)
            take(args.at(1).toInt());
        for (const QList<QVariant> &args : changed)
            take(args.at(0).toModelIndex().row());
        inserted.clear();
        changed.clear();
        return lowest;
    }
    QSignalSpy resets, removed, inserted, changed;
};

// A session's events in a mix a real one has: runs of both sources, notes, markers, agent notes.
QList<SessionEvent> mixedSession(int count, quint32 seed)
{
    QRandomGenerator random(seed);
    QList<SessionEvent> events = {start()};
    for (int i = 0; i < count; ++i) {
        const QString text = QStringLiteral("segment %1").arg(i);
        const int pick = random.bounded(20);
        if (pick < 10)
            events.append(mic(text));
        else if (pick < 16)
            events.append(device(text));
        else if (pick == 16)
            events.append(note(text));
        else if (pick == 17)
            events.append(agent(text, QStringLiteral("claude")));
        else if (pick == 18)
            events.append(screenshot(QStringLiteral("screenshot_%1.png").arg(i)));
        else
            events.append(photoDelivered(QStringLiteral("p%1.jpg").arg(i)));
    }
    return events;
}

class Translator : public QTranslator
{
public:
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        return QLatin1String(context) == QLatin1String("L") ? QStringLiteral("«%1»").arg(QLatin1String(sourceText))
                                                            : QString();
    }
};

} // namespace

TEST(TranscriptModel, aGrowingSessionTouchesOnlyItsLastRowOrAddsRows)
{
    const QList<SessionEvent> session = mixedSession(400, 7);
    TranscriptModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    RowChanges changes(model);
    for (qsizetype length = 1; length <= session.size(); ++length) {
        const int rowsBefore = model.rowCount();
        model.setEvents(session.first(length));
        ASSERT_EQ(model.blocks(), buildDisplayBlocks(session.first(length))) << "after " << length << " events";
        const int lowest = changes.lowestTouchedRow();
        EXPECT_TRUE(lowest == -1 || lowest >= rowsBefore - 1) << "row " << lowest << " of " << rowsBefore;
    }
    EXPECT_EQ(changes.resets.count(), 0);
    EXPECT_EQ(changes.removed.count(), 0);
}

TEST(TranscriptModel, severalEventsAtOnceAreFoldedOnFromWhereTheLastFoldStopped)
{
    const QList<SessionEvent> session = mixedSession(300, 11);
    TranscriptModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    for (qsizetype length = 0; length <= session.size(); length += 7) {
        model.setEvents(session.first(length));
        ASSERT_EQ(model.blocks(), buildDisplayBlocks(session.first(length)));
    }
    model.setEvents(session);
    EXPECT_EQ(model.blocks(), buildDisplayBlocks(session));
}

TEST(TranscriptModel, anyOtherListIsFoldedWholeAndOnlyTheRowsThatDifferChange)
{
    TranscriptModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setEvents({start(), mic("alpha"), note("n"), mic("beta"), device("gamma")});
    RowChanges changes(model);

    // The last run is gone and the one before it changed: rows 0 and 1 stay as they were.
    const QList<SessionEvent> shorter = {start(), mic("alpha"), note("n"), mic("beta"), mic("delta")};
    model.setEvents(shorter);
    EXPECT_EQ(model.blocks(), buildDisplayBlocks(shorter));
    EXPECT_EQ(changes.removed.count(), 1);
    EXPECT_EQ(changes.lowestTouchedRow(), 2);

    // Another session altogether; then an empty list.
    const QList<SessionEvent> other = {device("x"), agent("a", QStringLiteral("bot"))};
    model.setEvents(other);
    EXPECT_EQ(model.blocks(), buildDisplayBlocks(other));
    model.setEvents({});
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(changes.resets.count(), 0);
}

TEST(TranscriptModel, aListWithTheSameCountAndLastIdFoldsNothing)
{
    TranscriptModel model;
    model.setEvents({mic("alpha"), mic("beta")});
    RowChanges changes(model);
    // The first event differs, the key (count, last id) does not: the rows stay as they were.
    model.setEvents({device("other"), mic("beta")});
    EXPECT_EQ(model.blocks().first().text, QStringLiteral("alpha beta"));
    EXPECT_EQ(changes.lowestTouchedRow(), -1);
    // A new last id folds again.
    model.setEvents({device("other"), mic("beta2")});
    EXPECT_EQ(model.rowCount(), 2);
}

TEST(TranscriptModel, rowsSayWhatTheyDraw)
{
    TranscriptModel model;
    model.setEvents({mic("spoken"), device("played"), note("typed"), agent("agent text", QStringLiteral("Claude")),
                     screenshot("s.png"), pasted("p.png"), photoPending("i.jpg"), photoDelivered("i.jpg"),
                     note("late", QStringLiteral("not a time"))});
    const QString time = displayTimeText(stamp);
    const auto role = [&](int row, TranscriptModel::Role r) { return model.data(model.index(row), r); };
    using Kind = TranscriptModel::RowKind;
    const std::vector<std::tuple<Kind, QString, bool, QString, QString>> rows = {
        // kind, text, from system audio, time text, marker text
        {Kind::Transcription, "spoken", false, "", ""},
        {Kind::Transcription, "played", true, "", ""},
        {Kind::UserNote, "typed", false, time, ""},
        {Kind::AgentNote, "agent text", false, time, ""},
        {Kind::Marker, "", false, time, "Screenshot " + time},
        {Kind::Marker, "", false, time, "Pasted Image " + time},
        {Kind::Marker, "", false, time, "Photo " + time},
        {Kind::Empty, "", false, time, ""},
        {Kind::UserNote, "late", false, "", ""},
    };
    ASSERT_EQ(model.rowCount(), int(rows.size()));
    for (int row = 0; row < model.rowCount(); ++row) {
        const auto &[kind, text, fromDevice, timeText, markerText] = rows[row];
        EXPECT_EQ(role(row, TranscriptModel::RowKindRole).value<Kind>(), kind) << row;
        EXPECT_EQ(role(row, TranscriptModel::TextRole).toString(), text) << row;
        EXPECT_EQ(role(row, TranscriptModel::FromDeviceRole).toBool(), fromDevice) << row;
        EXPECT_EQ(role(row, TranscriptModel::TimeTextRole).toString(), timeText) << row;
        EXPECT_EQ(role(row, TranscriptModel::MarkerTextRole).toString(), markerText) << row;
    }
    EXPECT_EQ(role(3, TranscriptModel::AgentRole).toString(), QStringLiteral("Claude"));
}

TEST(TranscriptModel, aMarkerWithoutATimeReadsAsItsLabelAndOneSpace)
{
    TranscriptModel model;
    model.setEvents({screenshot("s.png", QStringLiteral("garbled"))});
    EXPECT_EQ(model.data(model.index(0), TranscriptModel::MarkerTextRole).toString(), QStringLiteral("Screenshot "));
}

TEST(TranscriptModel, aLanguageSwitchRedrawsTheMarkersInTheNewLanguage)
{
    TranscriptModel model;
    model.setEvents({mic("a"), screenshot("s.png", QStringLiteral("x"))});
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    Translator translator;
    QCoreApplication::installTranslator(&translator);
    QCoreApplication::processEvents(); // the language change event is posted
    QCoreApplication::removeTranslator(&translator);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().at(0).toModelIndex().row(), 1);
    QCoreApplication::installTranslator(&translator);
    EXPECT_EQ(model.data(model.index(1), TranscriptModel::MarkerTextRole).toString(),
              QStringLiteral("«Screenshot» "));
    QCoreApplication::removeTranslator(&translator);
}
