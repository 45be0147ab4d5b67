#include "support/FileTree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <climits>
#include <unistd.h>

namespace {

// The link's target as written in it, not resolved.
QString linkText(const QString &path)
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return length < 0 ? QStringLiteral("<unreadable>") : QFile::decodeName(QByteArray(buffer, length));
}

} // namespace

void makeTree(const QString &root, const QMap<QString, QByteArray> &items)
{
    for (auto item = items.cbegin(); item != items.cend(); ++item) {
        const QString path = root + QLatin1Char('/') + item.key();
        if (item.key().endsWith(QLatin1Char('/'))) {
            ASSERT_TRUE(QDir().mkpath(path)) << path.toStdString();
            continue;
        }
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(item.value());
    }
}

QStringList treeOf(const QString &root)
{
    QStringList lines;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString relative = base.relativeFilePath(info.filePath());
        if (info.isSymLink())
            lines << relative + QStringLiteral(" -> ") + linkText(info.filePath());
        else if (info.isDir())
            lines << relative + QLatin1Char('/');
        else {
            QFile file(info.filePath());
            lines << relative + QLatin1Char('=') + QString::fromUtf8(file.open(QIODevice::ReadOnly) ? file.readAll() : "<unreadable>");
        }
    }
    lines.sort();
    return lines;
}
