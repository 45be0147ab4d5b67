#include "support/ExportFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <climits>
#include <gtest/gtest.h>
#include <unistd.h>

void ExportFixture::writeFile(const QString &relative, const QByteArray &content) const
{
    const QString path = root() + QLatin1Char('/') + relative;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath())) << path.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

void ExportFixture::makeFolder(const QString &relative) const
{
    ASSERT_TRUE(QDir().mkpath(root() + QLatin1Char('/') + relative)) << relative.toStdString();
}

void ExportFixture::makeLink(const QString &relative, const QString &target) const
{
    const QString path = root() + QLatin1Char('/') + relative;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0)
        << path.toStdString();
}

ExportSession ExportFixture::addSession(const QString &topic, const QString &folder, const QByteArray &markdown) const
{
    writeFile(QStringLiteral("sessions/%1/%2/Session.md").arg(topic, folder), markdown);
    ExportSession session;
    session.displayName = folder;
    session.markdownPath = sessions() + QStringLiteral("/%1/%2/Session.md").arg(topic, folder);
    session.topicName = topic;
    session.folderName = folder;
    return session;
}

QStringList ExportFixture::treeOf(const QString &folder)
{
    QStringList lines;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(folder);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString relative = base.relativeFilePath(info.filePath());
        if (info.isSymLink()) {
            char target[PATH_MAX];
            const ssize_t length = ::readlink(QFile::encodeName(info.filePath()).constData(), target, sizeof target);
            lines << relative + QStringLiteral(" -> ") + QFile::decodeName(QByteArray(target, qMax<ssize_t>(length, 0)));
        } else if (info.isDir()) {
            if (QDir(info.filePath()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
                lines << relative + QLatin1Char('/');
        } else {
            QFile file(info.filePath());
            lines << relative + QLatin1Char('=')
                         + QString::fromUtf8(file.open(QIODevice::ReadOnly) ? file.readAll() : "<unreadable>");
        }
    }
    lines.sort();
    return lines;
}
