#include "Platform/DBus/PortalScreenCapturer.h"

#include "Extensions/Error.h"
#include "Extensions/MainThread.h"
#include "Platform/DBus/PortalRequest.h"
#include "Platform/Qt/CapturedPicture.h"

#include <QDBusError>
#include <QFile>
#include <QImage>
#include <QLoggingCategory>
#include <QThreadPool>
#include <QUrl>
#include <memory>

namespace {
Q_LOGGING_CATEGORY(lcPortalCapture, "com.pallwyn.app.PortalScreenCapturer")

const QString screenshotInterface = QStringLiteral("org.freedesktop.portal.Screenshot");

// What a picture file of the portal gave: the PNG to store (nothing for an all-black picture), or
// why it could not be used.
struct PictureRead
{
    std::optional<QByteArray> png;
    QString failure;
};

PictureRead readPictureFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {
            std::nullopt,
            QStringLiteral("the portal's picture %1 could not be read: %2").arg(path, file.errorString())};
    const QImage image = QImage::fromData(file.readAll());
    if (image.isNull())
        return {std::nullopt, QStringLiteral("the portal's picture %1 is no image").arg(path)};
    return {CapturedPicture::pngOf(image), QString()};
}
} // namespace

PortalScreenCapturer::PortalScreenCapturer(const QDBusConnection &bus, Scheduler &scheduler,
                                           std::chrono::milliseconds settleTime,
                                           std::chrono::milliseconds responseLimit, QObject *parent)
    : QObject(parent), m_bus(bus), m_scheduler(scheduler), m_settleTime(settleTime),
      m_responseLimit(responseLimit)
{}

PortalScreenCapturer::~PortalScreenCapturer()
{
    delete m_request;
}

void PortalScreenCapturer::capture(Completion done)
{
    m_waiting.push_back(std::move(done));
    if (m_pending)
        return;
    m_pending = true;
    m_ownWindows.hide();
    // Even without a window to hide the completion comes after capture() has returned.
    m_nextStep = m_scheduler.schedule(m_ownWindows.hidesAny() ? m_settleTime : std::chrono::milliseconds(0),
                                      [this] { askPortal(); });
}

void PortalScreenCapturer::askPortal()
{
    m_request = new PortalRequest(m_bus, this);
    const QVariantMap options{{QStringLiteral("modal"), false}, {QStringLiteral("interactive"), false}};
    m_request->start(
        screenshotInterface, QStringLiteral("Screenshot"), {QString()}, options,
        [this](uint response, const QVariantMap &results) { portalAnswered(response, results); },
        [this](const QDBusError &error) {
            fail(Failure::unavailable, QStringLiteral("the desktop offers no screenshot portal (%1: %2)")
                                           .arg(error.name(), error.message()));
        });
    // A portal that never answers must not keep the panel hidden.
    m_nextStep = m_scheduler.schedule(
        m_responseLimit, [this] { fail(Failure::notTaken, QStringLiteral("the portal did not answer")); });
}

void PortalScreenCapturer::portalAnswered(uint response, const QVariantMap &results)
{
    if (response != PortalRequest::success) {
        fail(Failure::notTaken, response == PortalRequest::cancelled
                                    ? QStringLiteral("the screenshot was refused or cancelled")
                                    : QStringLiteral("the portal ended the request"));
        return;
    }
    const QUrl uri(results.value(QStringLiteral("uri")).toString());
    if (!uri.isLocalFile()) {
        fail(Failure::notTaken,
             QStringLiteral("the portal named no picture file (\"%1\")").arg(uri.toString()));
        return;
    }
    readPicture(uri.toLocalFile());
}

// The windows come back at once; reading and encoding a full screen take a while, off the main
// thread.
void PortalScreenCapturer::readPicture(const QString &path)
{
    auto batch = std::make_shared<std::vector<Completion>>(endRequest());
    QPointer<PortalScreenCapturer> self(this);
    QThreadPool::globalInstance()->start([self, batch, path] {
        PictureRead picture = readPictureFile(path);
        runOnMain(self, [batch, path, picture = std::move(picture)] {
            const bool stored =
                answer(*batch, picture.png,
                       picture.failure.isEmpty() ? nullptr : failure(Failure::notTaken, picture.failure));
            // The portal's copy goes once the picture is stored. Where it was not (a file that
            // could not be read or encoded, a full disk) it is the person's only copy and stays.
            if (stored)
                QFile::remove(path);
            else
                qCWarning(lcPortalCapture).noquote()
                    << QStringLiteral("The screenshot was not stored; the desktop's picture stays at %1")
                           .arg(path);
        });
    });
}

std::vector<PortalScreenCapturer::Completion> PortalScreenCapturer::endRequest()
{
    m_nextStep.cancel();
    m_ownWindows.showAgain();
    if (m_request) {
        m_request->close();
        m_request->deleteLater();
        m_request = nullptr;
    }
    m_pending = false;
    std::vector<Completion> batch = std::move(m_waiting);
    m_waiting.clear();
    return batch;
}

void PortalScreenCapturer::fail(Failure kind, const QString &reason)
{
    std::vector<Completion> batch = endRequest();
    answer(batch, std::nullopt, failure(kind, reason));
}

bool PortalScreenCapturer::answer(std::vector<Completion> &batch, const std::optional<QByteArray> &png,
                                  std::exception_ptr error)
{
    bool stored = false;
    for (Completion &done : batch)
        stored = done(png, error) || stored;
    return stored;
}

std::exception_ptr PortalScreenCapturer::failure(Failure kind, const QString &reason)
{
    qCWarning(lcPortalCapture).noquote() << QStringLiteral("No screenshot: %1").arg(reason);
    const QString text = kind == Failure::unavailable
                             ? QStringLiteral("Screenshots are not available on this desktop.")
                             : QStringLiteral("The screenshot was not taken.");
    return std::make_exception_ptr(Error(errorDomain, int(kind), text));
}
