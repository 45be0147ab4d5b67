#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <stop_token>

// The pass over every session log at launch: which sessions were started and never ended, and
// which ended ones lack their transcript (the program was killed, or the disk was full, between
// the log's end and Session.md). Everything here only reads and writes files, so it runs on any
// thread; a stop request ends it between two sessions.
namespace SessionStoreLaunchScan {

// A session whose log holds its start and its end, and whose sessions-side folder is there.
struct EndedSession
{
    QString dataDirectory;
    QString directory; // the sessions-side folder
    // The transcript finalize would have written, when the folder held no Session.md as the log
    // was read; empty otherwise.
    QString missingTranscript;
};

struct Result
{
    // Data folders whose log holds a session start and no session end, every line decoding; by
    // topic and then by session folder name.
    QStringList interrupted;
    QList<EndedSession> ended;
};

// Reads the log of every data folder under <root>/data. Only regular files are read, never
// through a link, and no open can block (a FIFO in a log's place is passed over).
// beforeEachLog, when set, is called with each log's path before it is read.
Result scan(const QString &root, std::stop_token stop,
            const std::function<void(const QString &log)> &beforeEachLog = {});

// For each session: removes the temporary files a write cut short left in its sessions-side
// folder and in its images folder, then writes the missing transcript where nothing stands in its
// place yet. Makes no folder: one the person removed stays removed. Failures are logged only.
void complete(const QList<EndedSession> &sessions, std::stop_token stop);

} // namespace SessionStoreLaunchScan
