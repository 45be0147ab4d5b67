#pragma once

#include <QObject>
#include <QString>

// Moves the application's data to a new storage root and makes it the current one: the root's
// "sessions" and "data" folders go into the new root, merged into folders of the same name that
// are already there, never replacing anything. The new root may contain the current one or lie
// inside it, but not inside the folders that move. A change that fails part-way puts back what it
// had moved, so the data is never split between two roots without the user being told where each
// part is.
//
// Thread: main.
class StorageRootMover : public QObject
{
    Q_OBJECT

public:
    explicit StorageRootMover(QObject *parent = nullptr);

    // What a change has to tell the user; both texts are null when there is nothing to tell.
    struct Result
    {
        // The change did not happen, and the stored root is unchanged:
        //  - a refusal, with nothing touched: no folder (an empty path), a session is open
        //    (sessionOpen: recording, or stopped with its end-of-session sheet pending), or the new
        //    root lies inside, or is, the current root's "sessions" or "data" folder;
        //  - a failure, with everything moved so far moved back (the text names anything that
        //    could not be, and where it is).
        QString failure;
        // The change is complete, but items stayed at the old root because the new root already
        // had items of the same name, or were copied but could not be removed there.
        QString notice;
        bool operator==(const Result &) const = default;
    };

    // Moves the data from the current root (Storage::pallwynRoot) to newRoot and stores newRoot
    // under "storageRoot". Nothing is done when newRoot is the current root.
    Result changeStorageRoot(const QString &newRoot, bool sessionOpen);

signals:
    // The new root was stored: its path for display, with the home folder as "~". Main thread.
    void storageRootChanged(const QString &display);
};
