#pragma once

#include <QString>
#include <QStringList>

// The files of the pocketsphinx model that a model name stands for.
struct PocketSphinxModel {
    static constexpr const char *defaultName = "pocketsphinx-en-us";

    QString name;
    QString acousticModelDir; // -hmm
    QString languageModelFile; // -lm
    QString dictionaryFile;   // -dict

    // The folders searched, in order, for a model: the application's models folder
    // (<data>/Pallwyn/models/<name>), then the system's model folder.
    static QStringList defaultSearchDirs(const QString &name);

    // Finds the model's files in searchDirs. Throws Error naming what to install when the name is
    // unknown or a file is missing.
    static PocketSphinxModel locate(const QString &name, const QStringList &searchDirs);
};
