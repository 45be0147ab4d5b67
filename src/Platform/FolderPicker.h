#pragma once

#include <QString>
#include <optional>

// The folder the user picks in a modal folder dialog: the storage root on the settings and
// onboarding pages, the export target on the export page. The backend is Qt's file dialog in
// folder mode, a window of its own in front of the panel; tests use a fake that answers at once.
//
// Thread: the main thread only; chooseFolder() blocks it (the dialog runs its own event loop).
class FolderPicker
{
public:
    struct Options
    {
        QString prompt;      // the accepting button's text, already looked up
        QString message;     // what the dialog asks for, already looked up
        QString startFolder; // the folder it opens in; empty: the dialog's own choice
    };

    virtual ~FolderPicker() = default;

    // Shows the dialog in front of every window of the application and waits for the user: the
    // chosen folder's absolute path, or nothing when the dialog was cancelled or gave no folder.
    // The user may make new folders in it; only one folder is chosen; files are not offered.
    virtual std::optional<QString> chooseFolder(const Options &options) = 0;
};
