// Notes, screenshots, pasted images, the companion server's callbacks and the session information
// sent to the phone.
#include "Models/AppState.h"

#include "Extensions/DateFormatters.h"
#include "Extensions/DurableFile.h"
#include "Extensions/Error.h"
#include "Extensions/MainThread.h"
#include "Extensions/Storage.h"
#include "Platform/Pasteboard.h"
#include "Services/Companion/CompanionServerConsole.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

QString imagesFolderOf(const Session &session)
{
    return QDir(session.directory).filePath(QStringLiteral("images"));
}

} // namespace

void AppState::appendIgnoringFailure(const SessionEvent &event)
{
    try {
        m_sessionStore->appendEvent(event);
    } catch (const Error &) {
    }
}

// MARK: - Notes

void AppState::insertNote(const QString &text)
{
    storeNote(text);
}

CompanionServer::Delivery AppState::storeNote(const QString &text)
{
    if (!m_isRecording || text.trimmed().isEmpty())
        return CompanionServer::Delivery::handled;
    try {
        m_sessionStore->appendEvent(UserNoteEvent{QStringLiteral("user_note"), iso8601Formatter().now(), text});
    } catch (const Error &error) {
        reportSaveFailure(QT_TRANSLATE_NOOP("L", "The note could not be saved: %1"), error);
        return CompanionServer::Delivery::failed;
    }
    return CompanionServer::Delivery::handled;
}

// MARK: - Screenshots and pasted images

void AppState::captureFullScreenshot(std::function<void()> done)
{
    if (!m_isRecording || !m_currentSession) {
        if (done)
            done();
        return;
    }
    const Session session = *m_currentSession;
    QPointer<AppState> self(this);
    m_screenshotService->captureFullScreen(
        [self, session, done = std::move(done)](std::optional<QByteArray> png, std::exception_ptr error) {
            if (!self)
                return false;
            if (error && self->isRecordingSession(session))
                self->showScreenshotFailure(error);
            // A capture that gave no image, or failed in a way the person is not told of, ends here.
            const bool stored = png && !error && self->storeScreenshot(session, *png);
            if (done)
                done();
            return stored;
        });
}

void AppState::showScreenshotFailure(std::exception_ptr error)
{
    QString message;
    try {
        std::rethrow_exception(error);
    } catch (const Error &failure) {
        if (failure.domain() != ScreenCapturer::errorDomain)
            return;
        if (failure.code() == int(ScreenCapturer::Failure::notTaken))
            message = L(QStringLiteral("The screenshot was not taken."));
        else if (failure.code() == int(ScreenCapturer::Failure::unavailable))
            message = L(QStringLiteral("Screenshots are not available on this desktop."));
    } catch (...) {
    }
    if (message.isEmpty())
        return;
    m_screenshotFailureMessage = message;
    setSessionError(message);
}

bool AppState::storeScreenshot(const Session &session, const QByteArray &png)
{
    QString name;
    try {
        name = ScreenshotService::writeImage(imagesFolderOf(session), ScreenshotService::ImageKind::screenshot, png);
    } catch (const Error &error) {
        reportSaveFailure(QT_TRANSLATE_NOOP("L", "The screenshot could not be saved: %1"), error);
        return false;
    }
    // The event goes into this session's log only: a capture that finishes after the session
    // ended leaves its image in that session's folder and nothing elsewhere.
    if (m_currentSession && m_currentSession->id == session.id) {
        m_appMadeImages.insert(name);
        try {
            m_sessionStore->appendEvent(ScreenshotEvent{QStringLiteral("screenshot"), iso8601Formatter().now(), name});
        } catch (const Error &error) {
            reportSaveFailure(QT_TRANSLATE_NOOP("L", "The screenshot could not be saved: %1"), error);
            return true; // no checkmark for a screenshot the session does not hold; its file stays
        }
    }
    showScreenshotSuccess();
    return true;
}

void AppState::showScreenshotSuccess()
{
    // A screenshot that worked takes back what an earlier one said, and only that.
    if (!m_screenshotFailureMessage.isNull() && m_sessionError == m_screenshotFailureMessage)
        setSessionError(QString());
    m_screenshotFailureMessage = QString();

    m_screenshotSuccessTask = m_scheduler.schedule(screenshotCheckmarkDuration, [this] {
        setScreenshotSuccess(false);
    });
    setScreenshotSuccess(true);
}

void AppState::pasteImage()
{
    if (m_environment.pasteboard)
        pasteImage(*m_environment.pasteboard);
}

void AppState::pasteImage(const Pasteboard &pasteboard)
{
    if (!m_isRecording || !m_currentSession)
        return;
    const std::optional<QByteArray> png = pasteboard.imagePng();
    if (!png)
        return;
    try {
        const QString name = ScreenshotService::writeImage(imagesFolderOf(*m_currentSession),
                                                           ScreenshotService::ImageKind::pasted, *png);
        m_appMadeImages.insert(name);
        m_sessionStore->appendEvent(PastedImageEvent{QStringLiteral("pasted_image"), iso8601Formatter().now(), name});
    } catch (const Error &error) {
        reportSaveFailure(QT_TRANSLATE_NOOP("L", "The pasted image could not be saved: %1"), error);
    }
}

// MARK: - Companion server

void AppState::setupCompanionServer()
{
    QPointer<AppState> self(this);
    // Each callback runs to its end before the server answers, so the phone hears of success only
    // for what was stored.
    m_companionServer->onNoteReceived = [self](const QString &text) {
        return self ? self->storeNote(text) : CompanionServer::Delivery::handled;
    };
    m_companionServer->onPhotoMetadata = [self](const QString &filename) {
        return self ? self->storePhotoAnnouncement(filename) : CompanionServer::Delivery::handled;
    };
    m_companionServer->onPhotoReceived = [self](const QString &filename, const QByteArray &data) {
        return self ? self->receivePhoto(filename, data) : CompanionServer::Delivery::handled;
    };
    m_companionServer->sessionInfoProvider = [self]() -> std::optional<QVariantMap> {
        return self ? self->sessionInfo() : std::nullopt;
    };
    if (m_environment.companion.makeListener)
        m_companionServer->start();
}

CompanionServer::Delivery AppState::storePhotoAnnouncement(const QString &filename)
{
    if (!m_isRecording)
        return CompanionServer::Delivery::handled;
    try {
        m_sessionStore->appendEvent(
            PhotoPendingEvent{QStringLiteral("photo_pending"), iso8601Formatter().now(), filename, QStringLiteral("iphone")});
    } catch (const Error &error) {
        reportSaveFailure(QT_TRANSLATE_NOOP("L", "The photo could not be saved: %1"), error);
        return CompanionServer::Delivery::failed;
    }
    return CompanionServer::Delivery::handled;
}

CompanionServer::Delivery AppState::receivePhoto(const QString &filename, const QByteArray &data)
{
    if (!m_isRecording || !m_currentSession)
        return CompanionServer::Delivery::handled;
    const QString folder = imagesFolderOf(*m_currentSession);
    try {
        Storage::ensureDirectoryExists(folder);
        const QString name = photoFilename(folder, filename);
        const QString path = QDir(folder).filePath(name);
        // A photo sent again under its own name replaces the first; a name this session's own
        // images hold was moved aside above, and that file is made new.
        if (name == filename)
            DurableFile::writeReplacing(path, data);
        else if (!DurableFile::writeNew(path, data))
            throw Error(QStringLiteral("POSIX"), EEXIST,
                        QStringLiteral("“%1” could not be written: %2").arg(path, QString::fromLocal8Bit(std::strerror(EEXIST))));
        m_sessionStore->appendEvent(PhotoDeliveredEvent{QStringLiteral("photo_delivered"), iso8601Formatter().now(), name});
        // One arg() call: a "%2" in the phone's file name stays text, not a place for the count.
        companionConsole(
            QStringLiteral("[CompanionServer] Saved photo: %1 (%2 bytes)").arg(name, QString::number(data.size())));
    } catch (const Error &error) {
        companionConsole(
            QStringLiteral("[CompanionServer] Failed to save photo %1: %2").arg(filename, error.localizedDescription()));
        reportSaveFailure(QT_TRANSLATE_NOOP("L", "The photo could not be saved: %1"), error);
        return CompanionServer::Delivery::failed;
    }
    return CompanionServer::Delivery::handled;
}

QString AppState::photoFilename(const QString &imagesFolder, const QString &filename) const
{
    if (!m_appMadeImages.contains(filename))
        return filename;
    const QFileInfo info(filename);
    const QString stem = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QDir folder(imagesFolder);
    for (int number = 2;; ++number) {
        const QString candidate = QStringLiteral("%1-%2%3").arg(stem, QString::number(number), suffix);
        if (!m_appMadeImages.contains(candidate) && !QFileInfo::exists(folder.filePath(candidate)))
            return candidate;
    }
}

std::optional<QVariantMap> AppState::sessionInfo() const
{
    if (!m_currentSession || !m_isRecording)
        return std::nullopt;
    return QVariantMap{
        {QStringLiteral("sessionId"), m_currentSession->id.toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("title"), m_currentSession->title},
        {QStringLiteral("topic"), m_currentSession->topic},
        {QStringLiteral("startTime"), iso8601Formatter().string(m_currentSession->created)},
        {QStringLiteral("isRecording"), true},
        {QStringLiteral("elapsedSeconds"), static_cast<qint64>(std::trunc(m_elapsedTime))},
    };
}
