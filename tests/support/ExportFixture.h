#pragma once

#include "Models/Export/ExportTopic.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A storage root of its own for the export tests, made of files, folders and links under
// <root>/sessions.
class ExportFixture
{
public:
    QString root() const { return m_root.path(); }
    QString sessions() const { return m_root.path() + QStringLiteral("/sessions"); }

    // Writes the file at a path relative to root, with its folders.
    void writeFile(const QString &relative, const QByteArray &content) const;
    void makeFolder(const QString &relative) const;
    // A symbolic link at a path relative to root, pointing at target as written.
    void makeLink(const QString &relative, const QString &target) const;
    // A finished session: <root>/sessions/<topic>/<folder>/Session.md holding markdown.
    ExportSession addSession(const QString &topic, const QString &folder, const QByteArray &markdown) const;

    // The files and links under a folder, sorted: "a/b=contents" for a file, "a/l -> target" for a
    // link (never followed), "a/" for an empty folder.
    static QStringList treeOf(const QString &folder);

private:
    QTemporaryDir m_root;
};
