#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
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
    //  - a refusal, with nothing touched: a session is open (sessionOpen: recording, or stopped
    //    with its end-of-session sheet pending), or one root lies inside the other;
    //  - a failure, with everything moved so far moved back (the text names anything that could
    //    not be, and where it is) and the stored root unchanged;
    //  - after a completed change, the items that stayed at the old root because the new root
    //    already had items of the same name, or that were copied but could not be removed there.
    std::optional<QString> changeStorageRoot(const QString &newRoot, bool sessionOpen);

signals:
    // The new root was stored: its path for display, with the home folder as "~". Main thread.
    void storageRootChanged(const QString &display);

private:
    struct Move
    {
        QString from;
        QString to;
    };

    // What one change has done so far.
    struct Progress
    {
        QList<Move> moves;
        QStringList leftBehind; // relative to the old root, e.g. "sessions/Work"
        QStringList notRemoved; // the same, for copies whose original could not be removed
    };

    static void moveFolder(const QString &oldRoot, const QString &newRoot, const QString &name, Progress &progress);
    static void moveItem(const QString &from, const QString &to, const QString &shownName, Progress &progress);
    static QString rollBack(const QString &failure, const QString &oldRoot, const Progress &progress);
    static bool storeRoot(const QString &root);
    static std::optional<QString> report(const QString &oldRoot, const QString &newRoot, const Progress &progress);
};
