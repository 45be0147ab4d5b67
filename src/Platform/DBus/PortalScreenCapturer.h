#pragma once

#include "Extensions/Scheduler.h"
#include "Platform/Qt/OwnWindowsHider.h"
#include "Platform/ScreenCapturer.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <vector>

class PortalRequest;
class QDBusError;

// Screenshots on a Wayland desktop, where no X server holds a picture of the screen: the desktop
// portal's Screenshot takes it (without a dialog; the desktop may ask the person once whether
// Pallwyn may). The application's windows are hidden from the request until the portal answers.
// The picture is the file the portal names: read, checked and encoded as PNG on a worker thread,
// handed to the completions, and then removed once one of them has stored it; a picture that was
// not stored, for whatever reason, stays where the portal put it. Requests that arrive while one
// is pending share its picture. A refusal, a cancel, a portal that does not answer within
// responseLimit, or a file that cannot be read end the capture with
// ScreenCapturer::Failure::notTaken; no session bus, no portal, or a portal without Screenshot,
// with Failure::unavailable. An all-black picture is no picture. Main thread only.
class PortalScreenCapturer : public QObject, public ScreenCapturer
{
    Q_OBJECT

public:
    // settleTime: how long hidden windows get to leave the screen before the request.
    explicit PortalScreenCapturer(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                                  Scheduler &scheduler = Scheduler::main(),
                                  std::chrono::milliseconds settleTime = std::chrono::milliseconds(150),
                                  std::chrono::milliseconds responseLimit = std::chrono::minutes(2),
                                  QObject *parent = nullptr);
    ~PortalScreenCapturer() override;

    void capture(Completion done) override;

private:
    void askPortal();
    void portalAnswered(uint response, const QVariantMap &results);
    void readPicture(const QString &path);
    // Ends the pending request: the windows come back, and the requests waiting for it are handed
    // over to be answered; requests from then on wait for a picture of their own.
    std::vector<Completion> endRequest();
    void fail(Failure kind, const QString &reason);
    // Whether any of them stored the picture.
    static bool answer(std::vector<Completion> &batch, const std::optional<QByteArray> &png,
                       std::exception_ptr error);
    // The error of a failure the person is told of; the reason goes to the log.
    static std::exception_ptr failure(Failure kind, const QString &reason);

    QDBusConnection m_bus;
    Scheduler &m_scheduler;
    const std::chrono::milliseconds m_settleTime;
    const std::chrono::milliseconds m_responseLimit;
    std::vector<Completion> m_waiting;
    OwnWindowsHider m_ownWindows;
    // Deleted later: it may be the sender of the answer being handled.
    QPointer<PortalRequest> m_request;
    Scheduler::Task m_nextStep;
    bool m_pending = false;
};
