#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// Small file trees for tests: made from a map of relative paths to contents (a path ending in "/"
// makes an empty folder), and read back as sorted lines, hidden items included: "a/" for a folder,
// "a/b=contents" for a file, "a/l -> target" for a link (never followed).
void makeTree(const QString &root, const QMap<QString, QByteArray> &items);
QStringList treeOf(const QString &root);
