#pragma once

#include <QObject>
#include <QString>
#include <optional>

// Moves the application's data to a new storage root and makes it the current one: the root's
// "sessions" and "data" folders go into the new root, merged into folders of the same name that
// are already there, never replacing anything. A change that fails part-way puts back what it had
// moved, so the data is never split between two roots without the user being told where each
// part is.
//
// Thread: main.
class StorageRootMover : public QObject
{
    Q_OBJECT

public:
    explicit StorageRootMover(QObject *parent = nullptr);

    // Moves the data from the current root (Storage::pallwynRoot) to newRoot and stores newRoot
    // under "storageRoot". Returns nothing when the change is complete or there was nothing to do
    // (newRoot is the current root); otherwise the text to show the user:
    //  - a refusal, with nothing touched: no folder (an empty path), a session is open
    //    (sessionOpen: recording, or stopped with its end-of-session sheet pending), or one root
    //    lies inside the other;
    //  - a failure, with everything moved so far moved back (the text names anything that could
    //    not be, and where it is) and the stored root unchanged;
    //  - after a completed change, the items that stayed at the old root because the new root
    //    already had items of the same name, or that were copied but could not be removed there.
    std::optional<QString> changeStorageRoot(const QString &newRoot, bool sessionOpen);

signals:
    // The new root was stored: its path for display, with the home folder as "~". Main thread.
    void storageRootChanged(const QString &display);
};
