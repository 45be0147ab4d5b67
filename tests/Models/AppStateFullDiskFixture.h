#pragma once

// What the tests of a session on a small file system that fills up share: a tmpfs of 1 MB in a
// private mount namespace on the storage root of an application state that records, and the
// means to fill it.
#include "support/AppStateHarness.h"
#include "support/PrivateMounts.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

// Entered before main, while the process has one thread, so that every thread started later
// (the log watcher, the state's pool) sees the same private mounts.
inline const QString kNoPrivateMounts = PrivateMounts::enter();

inline QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Every name in the folder, hidden ones (a temporary file left behind) included.
inline QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Writes to the file opened with these flags until its file system refuses even one byte.
inline void writeUntilFull(const QString &path, int flags)
{
    ASSERT_TRUE(PrivateMounts::fillWith(path, flags)) << path.toStdString();
}

// Fills the file system of `path` to its last byte with that one file.
inline void fillFileSystem(const QString &path)
{
    writeUntilFull(path, O_CREAT | O_TRUNC);
}

class AppStateFullDisk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!kNoPrivateMounts.isEmpty())
            GTEST_SKIP() << "No private mount namespace for a small file system: " << kNoPrivateMounts.toStdString();
        m_disk = std::make_unique<TmpfsMount>(app.root(), TmpfsMount::writable, 1024);
        if (!m_disk->error().isEmpty())
            GTEST_SKIP() << "No small file system: " << m_disk->error().toStdString();
        app.loadModel();
        app.startSession();
        session = *app->currentSession();
        images = session.directory + "/images";
    }

    void fillDisk() { fillFileSystem(filler()); }
    void freeSpace() { ASSERT_TRUE(QFile::remove(filler())); }
    QString filler() const { return app.root() + "/filler"; }
    QString log() const { return session.dataDirectory + "/session.jsonl"; }

    // The log's lines as the file holds them, undecodable ones included.
    QList<QByteArray> logLines() const
    {
        QList<QByteArray> lines = contents(log()).split('\n');
        lines.removeAll(QByteArray());
        return lines;
    }

    void takeScreenshot(const QByteArray &png)
    {
        app->captureFullScreenshot();
        app.screen->finish(png);
    }

    AppStateHarness app;
    std::unique_ptr<TmpfsMount> m_disk; // goes before the harness's folder
    Session session;
    QString images;
};
