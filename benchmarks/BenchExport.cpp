// Figures of the export page on this machine, one JSON line each:
//   {"figure":NAME,"topics":T,"sessions":S,"ms":VALUE}
// listing: the topic and session list of a storage root (folders, Session.md checks, names);
// clipboard: the clipboard text of every session; folder: the copy of every transcript into an
// empty folder (these three run on the page's pool, off the main thread); page-load: the export
// page's model from its request to its rows, the listing included; select-all: Deselect All then
// Select All on the main thread. Each the median of five runs, on files the system has in its cache.
// Usage: pallwyn-bench-export [topics [sessions per topic [bytes per transcript]]]

#include "Extensions/UserDefaults.h"
#include "Models/Export/ExportClipboard.h"
#include "Models/Export/ExportListing.h"
#include "Models/Export/ExportModel.h"
#include "Models/Export/ExportToFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

void makeStorageRoot(const QString &root, int topics, int sessionsPerTopic, int transcriptBytes)
{
    QByteArray transcript("# Session\n\n");
    while (transcript.size() < transcriptBytes)
        transcript += "**[14:30:45]** The release ships on Friday after we fix the login bug.\n";
    transcript.truncate(transcriptBytes);
    for (int t = 0; t < topics; ++t) {
        const QString topic = root + QStringLiteral("/sessions/Topic %1").arg(t, 3, 10, QLatin1Char('0'));
        for (int s = 0; s < sessionsPerTopic; ++s) {
            const QString folder = topic + QStringLiteral("/2026-03-%1_%2_Session %3_k3x9")
                                               .arg(1 + s % 28, 2, 10, QLatin1Char('0'))
                                               .arg(100000 + s, 6, 10, QLatin1Char('0'))
                                               .arg(s);
            QDir().mkpath(folder + QStringLiteral("/images"));
            QFile file(folder + QStringLiteral("/Session.md"));
            if (file.open(QIODevice::WriteOnly))
                file.write(transcript);
        }
    }
}

double medianMs(const std::function<void()> &run)
{
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void print(const char *figure, int topics, qsizetype sessions, double ms)
{
    std::printf("{\"figure\":\"%s\",\"topics\":%d,\"sessions\":%lld,\"ms\":%.1f}\n", figure, topics,
                static_cast<long long>(sessions), ms);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int topics = args.size() > 1 ? args[1].toInt() : 200;
    const int sessionsPerTopic = args.size() > 2 ? args[2].toInt() : 50;
    const int transcriptBytes = args.size() > 3 ? args[3].toInt() : 4096;

    QTemporaryDir root;
    makeStorageRoot(root.path(), topics, sessionsPerTopic, transcriptBytes);

    QList<ExportTopic> listed;
    print("listing", topics, qsizetype(topics) * sessionsPerTopic,
          medianMs([&] { listed = ExportListing::loadTopics(root.path()); }));

    QList<ExportSession> selected;
    for (const ExportTopic &topic : listed)
        selected += topic.sessions;
    qsizetype characters = 0;
    print("clipboard", topics, selected.size(),
          medianMs([&] { characters = ExportClipboard::text(selected).value_or(QString()).size(); }));
    std::fprintf(stderr, "clipboard text: %lld characters\n", static_cast<long long>(characters));

    print("folder", topics, selected.size(), medianMs([&] {
              QTemporaryDir target;
              ExportToFolder::run(selected, target.path());
          }));

    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    userDefaults()->setValue(QStringLiteral("storageRoot"), root.path());
    PageEnvironment environment({});
    ExportModel model;
    model.setEnvironment(&environment);
    print("page-load", topics, selected.size(), medianMs([&] {
              QEventLoop loop;
              QObject::connect(&model, &ExportModel::topicsLoaded, &loop, &QEventLoop::quit);
              model.loadTopics();
              loop.exec();
          }));
    print("select-all", topics, model.selectedCount(), medianMs([&] {
              model.setAll(false);
              model.setAll(true);
          }));
    return 0;
}
