#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <memory>

class QLocalSocket;

// One Pallwyn for each user. The first start holds a lock in the user's runtime folder for as long
// as it runs and listens on a local socket beside it; a later start finds the lock held, asks the
// running one over that socket to show its panel, prints one line saying so and ends. The kernel
// lets go of the lock when its holder ends, however it ends, so a crashed run holds nothing back.
// A run that is quitting stops listening first; a later start that finds no one listening takes
// the lock once that run has ended, and runs in its place.
//
// The folder is one that only this user can enter, the same from wherever the program starts: the
// runtime folder that the desktop gives (XDG_RUNTIME_DIR, as Qt checks it), else "pallwyn-<uid>" in
// the temporary folder, made with mode 0700. Never the current folder, where a start from another
// folder would not find this one, nor a name that all users share, which another user could take.
// Any user can make that folder's name first: when it is not a folder of this user, the start is
// refused, saying why. Using it would hand the lock and the socket to its owner, who could keep
// every start out or answer for this one; running without them would let two instances record
// into one storage folder, side by side on one companion port.
//
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // folder: where the lock and the socket are; by default the user's runtime folder.
    explicit SingleInstance(QString folder = defaultFolder(), QObject *parent = nullptr);
    ~SingleInstance() override;

    static QString defaultFolder();

    // True when this process is the user's Pallwyn from now on (also when the lock cannot be
    // opened or taken in a folder of this user: a warning says that a second start will not find
    // this one). False when another one runs: it has been asked to show its panel, a line on the
    // console says what happened, and the process should end with exitCode() (0 when the running
    // one answered, 1 when it did not). False as well, with exitCode() 1 and a line saying why, when
    // the folder is not one that only this user can enter.
    bool claim();
    int exitCode() const { return m_exitCode; }

    // Once the program quits: a later start is no longer answered (this run would not show its
    // panel any more), but waits for the lock instead. The lock is held until the end.
    void stopAnswering();

signals:
    // A later start asked this one to show its panel.
    void showRequested();

private:
    enum class Asked { shown, noAnswer, ended };
    // With the lock file open: asks the lock's holder to show its panel, or takes the lock once
    // the holder has ended.
    Asked askRunningToShow();
    void answer(QLocalSocket *socket);

    const QString m_folder;
    int m_lockFd = -1;
    int m_exitCode = 0;
    std::unique_ptr<QLocalServer> m_server;
};
