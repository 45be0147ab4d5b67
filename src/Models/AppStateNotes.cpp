// Notes, screenshots, pasted images, the companion server's callbacks and the session information
// sent to the phone.
#include "Models/AppState.h"

#include "Extensions/DateFormatters.h"
#include "Extensions/Error.h"
#include "Extensions/MainThread.h"
#include "Extensions/Storage.h"
#include "Platform/Pasteboard.h"
#include "Services/Companion/CompanionServerConsole.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString imagesFolderOf(const Session &session)
{
    return QDir(session.directory).filePath(QStringLiteral("images"));
}

[[noreturn]] void throwWriteError(const QString &path, const QString &reason)
{
    throw Error(QStringLiteral("POSIX"), errno, QStringLiteral("“%1” could not be written: %2").arg(path, reason));
}

// Writes the bytes under path, replacing a file of that name in one step.
void writeReplacing(const QString &path, const QByteArray &data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throwWriteError(path, file.errorString());
}

// Writes the bytes into a file that must not exist yet.
void writeNew(const QString &path, const QByteArray &data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throwWriteError(path, file.errorString());
    if (file.write(data) != data.size()) {
        const QString reason = file.errorString();
        file.remove();
        throwWriteError(path, reason);
    }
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
    if (!m_isRecording || text.trimmed().isEmpty())
        return;
    appendIgnoringFailure(UserNoteEvent{QStringLiteral("user_note"), iso8601Formatter().now(), text});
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
                return;
            if (error && self->isRecordingSession(session))
                self->showScreenshotFailure(error);
            if (png && !error) {
                try {
                    const QString name = ScreenshotService::writeImage(imagesFolderOf(session),
                                                                       ScreenshotService::ImageKind::screenshot, *png);
                    // The event goes into this session's log only: a capture that finishes after the
                    // session ended leaves its image in that session's folder and nothing elsewhere.
                    if (self->m_currentSession && self->m_currentSession->id == session.id) {
                        self->m_appMadeImages.insert(name);
                        self->appendIgnoringFailure(
                            ScreenshotEvent{QStringLiteral("screenshot"), iso8601Formatter().now(), name});
                    }
                    self->showScreenshotSuccess();
                } catch (const Error &) {
                }
            }
            if (done)
                done();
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
        appendIgnoringFailure(PastedImageEvent{QStringLiteral("pasted_image"), iso8601Formatter().now(), name});
    } catch (const Error &) {
    }
}

// MARK: - Companion server

void AppState::setupCompanionServer()
{
    QPointer<AppState> self(this);
    // The note is written after the server has answered: the request handler returns first.
    m_companionServer->onNoteReceived = [self](const QString &text) {
        runOnMain(self, [self, text] { self->insertNote(text); });
    };
    m_companionServer->onPhotoMetadata = [self](const QString &filename) {
        if (self && self->m_isRecording)
            self->appendIgnoringFailure(PhotoPendingEvent{QStringLiteral("photo_pending"), iso8601Formatter().now(),
                                                          filename, QStringLiteral("iphone")});
    };
    m_companionServer->onPhotoReceived = [self](const QString &filename, const QByteArray &data) {
        if (self)
            self->receivePhoto(filename, data);
    };
    m_companionServer->sessionInfoProvider = [self]() -> std::optional<QVariantMap> {
        return self ? self->sessionInfo() : std::nullopt;
    };
    if (m_environment.companion.makeListener)
        m_companionServer->start();
}

void AppState::receivePhoto(const QString &filename, const QByteArray &data)
{
    if (!m_isRecording || !m_currentSession)
        return;
    const QString folder = imagesFolderOf(*m_currentSession);
    try {
        Storage::ensureDirectoryExists(folder);
        const QString name = photoFilename(folder, filename);
        const QString path = QDir(folder).filePath(name);
        // A photo sent again under its own name replaces the first; a name this session's own
        // images hold was moved aside above, and that file is made new.
        if (name == filename)
            writeReplacing(path, data);
        else
            writeNew(path, data);
        m_sessionStore->appendEvent(PhotoDeliveredEvent{QStringLiteral("photo_delivered"), iso8601Formatter().now(), name});
        // One arg() call: a "%2" in the phone's file name stays text, not a place for the count.
        companionConsole(
            QStringLiteral("[CompanionServer] Saved photo: %1 (%2 bytes)").arg(name, QString::number(data.size())));
    } catch (const Error &error) {
        companionConsole(
            QStringLiteral("[CompanionServer] Failed to save photo %1: %2").arg(filename, error.localizedDescription()));
    }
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
