// The log on a small file system that fills up: an event the disk refuses leaves no piece of its
// line in the log, so that once space returns every line of the log decodes again.
#include "Extensions/Error.h"
#include "Services/Session/SessionStore.h"
#include "support/PrivateMounts.h"
#include "support/SessionEventPrinter.h"
#include "support/SessionLogFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>

namespace {

using namespace SessionLogFiles;

// Entered before main, while the process has one thread, so that the store's watcher thread sees
// the same private mounts.
const QString kNoPrivateMounts = PrivateMounts::enter();

TEST(SessionStoreOnAFullDisk, aRefusedEventLeavesNoPieceOfItsLineBehind)
{
    if (!kNoPrivateMounts.isEmpty())
        GTEST_SKIP() << "No private mount namespace for a small file system: "
                     << kNoPrivateMounts.toStdString();
    QTemporaryDir root;
    const TmpfsMount disk(root.path(), TmpfsMount::writable, 1024);
    if (!disk.error().isEmpty())
        GTEST_SKIP() << "No small file system: " << disk.error().toStdString();
    const QString data = root.filePath(QStringLiteral("data/T/S"));
    const QString log = data + "/session.jsonl";
    SessionStore store;
    store.openSession(root.filePath(QStringLiteral("sessions/T/S")), data);
    store.appendEvent(userNote("before"));
    // An agent's last line without its line feed: the store's next line starts with one, and what
    // the agent wrote stays as it is whatever becomes of that line.
    appendBytes(log, agentNoteLine("no line feed yet").chopped(1));
    const QString filler = root.filePath(QStringLiteral("filler"));
    ASSERT_TRUE(PrivateMounts::fillWith(filler));
    const QByteArray beforeRefusals = bytesOf(log);

    // Each note is longer than a page, so that part of its line still fits behind the log's end and
    // the write stops part-way.
    for (const char *text : {"first refused", "second refused"}) {
        SCOPED_TRACE(text);
        try {
            store.appendEvent(userNote(QString::fromLatin1(text) + QString(8000, QLatin1Char('n'))));
            ADD_FAILURE() << "the disk took the note";
        } catch (const Error &error) {
            EXPECT_EQ(error.code(), ENOSPC);
        }
        EXPECT_EQ(bytesOf(log), beforeRefusals);
    }

    ASSERT_TRUE(QFile::remove(filler));
    store.appendEvent(userNote("space is back"));
    EXPECT_EQ(
        store.loadEvents(log), // throws on a line that does not decode
        QList<SessionEvent>({userNote("before"), agentNote("no line feed yet"), userNote("space is back")}));
    EXPECT_EQ(store.events(), QList<SessionEvent>({userNote("before"), userNote("space is back")}));
}

} // namespace
