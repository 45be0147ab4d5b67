/*
 * Maps a model name to the pocketsphinx files it needs. Only the default name is accepted. Each
 * search folder is tried in order until one holds the acoustic model's mdef file, the binary
 * language model and the dictionary, and their paths then fill the returned model.
 */
#include "Platform/PocketSphinx/PocketSphinxModel.h"

#include "Extensions/Error.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifndef POCKETSPHINX_MODELDIR
// Build settings may define this as the folder where the system's models are installed. Its en-us
// subfolder is the second default place searched.
#define POCKETSPHINX_MODELDIR "/usr/share/pocketsphinx/model"
#endif

namespace {

const QString errorDomain = QStringLiteral("com.pallwyn.speech");

bool holdsModel(const QDir &dir)
{
    // All three files must exist in the same folder. A folder that holds only some of them is
    // skipped without comment.
    return QFileInfo::exists(dir.filePath(QStringLiteral("en-us/mdef")))
        && QFileInfo::exists(dir.filePath(QStringLiteral("en-us.lm.bin")))
        && QFileInfo::exists(dir.filePath(QStringLiteral("cmudict-en-us.dict")));
}

} // namespace

QStringList PocketSphinxModel::defaultSearchDirs(const QString &name)
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return {QDir(dataHome).filePath(QStringLiteral("Pallwyn/models/") + name),
            QStringLiteral(POCKETSPHINX_MODELDIR "/en-us")};
}

PocketSphinxModel PocketSphinxModel::locate(const QString &name, const QStringList &searchDirs)
{
    if (name != QLatin1String(defaultName))
        throw Error(errorDomain, 1,
                    QStringLiteral("Unknown speech model \"%1\". The speech model available here is \"%2\".")
                        .arg(name, QLatin1String(defaultName)));
    for (const QString &path : searchDirs) {
        QDir dir(path);
        if (!holdsModel(dir))
            continue;
        // The acoustic model is a folder, so the en-us subfolder is returned and not its mdef
        // file.
        return PocketSphinxModel{name, dir.filePath(QStringLiteral("en-us")),
                                 dir.filePath(QStringLiteral("en-us.lm.bin")),
                                 dir.filePath(QStringLiteral("cmudict-en-us.dict"))};
    }
    // Reached when no folder held all three files, including when searchDirs is empty. The message
    // lists every folder tried.
    throw Error(errorDomain, 2,
                QStringLiteral("Speech model files for \"%1\" not found (looked in %2). "
                               "Install the package pocketsphinx-en-us (apt install pocketsphinx-en-us).")
                    .arg(name, searchDirs.join(QStringLiteral(", "))));
}
