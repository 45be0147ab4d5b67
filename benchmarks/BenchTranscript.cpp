// Figures of the live transcript while a session grows to 2,000 rows, one JSON line each:
//   {"figure":NAME,"events":ROWS,"ms":VALUE}   (memory figures give kilobytes in "ms"'s place: "kb")
// segment_fold_*: one new segment handed to the transcript's model (fold and row signals);
// segment_frame_*: the same plus the frame that shows it (layout, scene update, render);
// full_fold: folding the whole event list at once, as a rebuild from scratch would;
// rss_kb: the resident memory of the process.
// Usage: pallwyn-bench-transcript (runs offscreen unless QT_QPA_PLATFORM says otherwise)

#include "BenchFigures.h"
#include "Models/Stream/DisplayBlockFolder.h"
#include "Models/Stream/StreamViewModel.h"
#include "Theme/QmlModule.h"
#include "Theme/ThemeManager.h"
#include "support/FakeSystemAppearance.h"

#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(PallwynPlugin)

namespace {

const char *const kWords[] = {"the", "release", "ships", "on",    "friday", "after",   "we",
                              "fix", "login",   "bug",   "agent", "reads",  "session", "log",
                              "and", "writes",  "notes", "for",   "team",   "review"};

// Speech from both sources in runs of one to three segments, a note every so often.
SessionEvent sampleEvent(int index)
{
    if (index % 40 == 39)
        return UserNoteEvent{QStringLiteral("user_note"), sampleTimestamp(index), QStringLiteral("note %1").arg(index)};
    QStringList words;
    for (int w = 0; w < 14; ++w)
        words << QString::fromLatin1(kWords[(index * 7 + w * (index % 5 + 1)) % 20]);
    TranscriptionChunkEvent chunk;
    chunk.timestamp = sampleTimestamp(index);
    chunk.text = words.join(QLatin1Char(' '));
    chunk.confidence = 0.9;
    chunk.source = (index / (1 + index % 3)) % 2 == 0 ? AudioSource::mic : AudioSource::device;
    return chunk;
}

long long residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

void printKilobytes(const char *name, long long rows, long long kilobytes)
{
    std::printf("{\"figure\":\"%s\",\"events\":%lld,\"kb\":%lld}\n", name, rows, kilobytes);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    ThemeManager::makeShared(std::make_unique<FakeSystemAppearance>(true));
    QQmlEngine engine;
    addPallwynImportPath(engine);

    StreamViewModel model;
    model.setRecording(true);
    QQuickWindow window;
    window.resize(380, 360);
    window.setColor(QColor(30, 30, 32)); // the panel's dark tint, under the dark theme's text
    QQmlComponent component(&engine);
    component.setData("import Pallwyn\nStreamView { anchors.fill: parent }", QUrl());
    auto *view = qobject_cast<QQuickItem *>(
        component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(&model)}}));
    if (!view) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    view->setParentItem(window.contentItem());
    view->setSize(window.size());
    window.show();

    QList<SessionEvent> events;
    SessionStartEvent start;
    start.timestamp = sampleTimestamp(0);
    start.language = QStringLiteral("en");
    events.append(start);
    model.setEvents(events);
    window.grabWindow();

    const QList<int> checkpoints = {500, 1000, 1500, 2000};
    std::vector<double> foldTimes, frameTimes;
    printKilobytes("rss_kb", 0, residentKilobytes());
    for (int index = 1; model.blocks()->rowCount() < checkpoints.last(); ++index) {
        events.append(sampleEvent(index));
        const int rowsBefore = model.blocks()->rowCount();
        double foldMs = 0;
        const double frameMs = millisecondsOf([&] {
            foldMs = millisecondsOf([&] { model.setEvents(events); });
            window.grabWindow();
        });
        // Rows scrolled out of view are deleted once the event loop runs, as in the application.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        foldTimes.push_back(foldMs);
        frameTimes.push_back(frameMs);
        const int rows = model.blocks()->rowCount();
        if (rows != rowsBefore && checkpoints.contains(rows)) {
            const std::vector<double> lastFolds(foldTimes.end() - std::min<size_t>(foldTimes.size(), 300), foldTimes.end());
            const std::vector<double> lastFrames(frameTimes.end() - std::min<size_t>(frameTimes.size(), 300), frameTimes.end());
            printFigure("segment_fold_median", rows, percentile(lastFolds, 0.5));
            printFigure("segment_fold_p99", rows, percentile(lastFolds, 0.99));
            printFigure("segment_frame_median", rows, percentile(lastFrames, 0.5));
            printFigure("segment_frame_p99", rows, percentile(lastFrames, 0.99));
            printFigure("full_fold", rows, millisecondsOf([&] { buildDisplayBlocks(events); }));
            printKilobytes("rss_kb", rows, residentKilobytes());
        }
    }
    delete view;
    return 0;
}
