#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// Starts outside programs. The program and every argument are handed to the program as they are:
// nothing here goes through a shell, so no text of a caller can change what runs. The Linux backend
// is QProcess; tests use a fake that records the invocations.
class ProcessRunner
{
public:
    struct Invocation
    {
        QString program;          // a path, or a name looked up on the PATH
        QStringList arguments;
        QString workingDirectory; // empty: this process's own
        std::optional<QByteArray> standardInput; // written, then closed; nothing: no input at all
    };

    struct Outcome
    {
        std::optional<QString> startError; // why the program could not start; then nothing else is set
        int exitStatus = 0;                // the exit code; for a program ended by a signal, the signal
        bool crashed = false;              // ended by a signal
        QByteArray standardOutput;
        QByteArray standardError;

        bool succeeded() const { return !startError && !crashed && exitStatus == 0; }
    };

    virtual ~ProcessRunner() = default;

    // Runs the program and blocks until it ends, collecting both output streams. Never call it on
    // the main thread: the caller runs it on a thread pool. Thread: any other.
    virtual Outcome run(const Invocation &invocation) = 0;

    // Starts the program on its own, without waiting and without keeping it as a child (a terminal
    // window the user works in outlives this application); its standard input is the null device
    // and standardInput is not used. Returns why it could not start, or nothing when it started.
    // Thread: any; it may block briefly while the program is started.
    virtual std::optional<QString> startDetached(const Invocation &invocation) = 0;
};
