#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

// Turns SIGTERM, SIGHUP and SIGINT into an orderly quit of the application: the signal handler only
// writes a byte to a socket pair; the main thread reads it and asks the application to quit, so the
// usual quit path (which finalizes an open session) runs; a second signal while that runs asks
// again, which changes nothing. One instance per process; while it lives it owns the three signals.
// Once it is destroyed they are ignored: the program is winding down, and a late signal (a terminal's
// Ctrl+C followed by the launcher's SIGTERM) must not cut that short.
class QuitSignals : public QObject
{
    Q_OBJECT

public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

signals:
    // On the main thread, once per signal received; the signal's number.
    void received(int signal);

private:
    void readSignal();

    std::unique_ptr<QSocketNotifier> m_notifier;
};
