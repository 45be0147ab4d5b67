// Session end: stop, finalize, rename and resume.
#include "Models/AppState.h"

#include "Extensions/DateFormatters.h"
#include "Extensions/DurableFile.h"
#include "Extensions/Error.h"
#include "Extensions/FileMover.h"
#include "Extensions/Storage.h"
#include "Services/Audio/SystemAudioCapture.h"
#include "Services/Session/EventTransforms.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

Q_DECLARE_LOGGING_CATEGORY(lcAppState)

namespace {

qint64 wholeSeconds(double seconds)
{
    return static_cast<qint64>(std::trunc(seconds));
}

std::optional<QString> imagesDirOf(const QString &directory)
{
    return Storage::pathRelativeToRoot(QDir(directory).filePath(QStringLiteral("images")));
}

std::optional<QString> dataPathOf(const QString &dataDirectory)
{
    return Storage::pathRelativeToRoot(QDir(dataDirectory).filePath(QStringLiteral("session.jsonl")));
}

// Moves a session folder to its new place, never over anything that stands there already (the
// check and the move are one step, also where the file system has no rename that refuses to
// replace); makes the new topic folder first. The error's description, or nothing on success.
std::optional<QString> moveSessionFolder(const QString &from, const QString &to)
{
    const QString newTopic = QFileInfo(to).path();
    const bool topicExisted = QFileInfo(newTopic).isDir();
    try {
        Storage::ensureDirectoryExists(newTopic);
    } catch (const Error &error) {
        return error.localizedDescription();
    }
    try {
        FileMover::renameWithoutReplacing(from, to);
        return std::nullopt;
    } catch (const Error &error) {
        if (!topicExisted)
            QDir().rmdir(newTopic); // only when still empty
        return QStringLiteral("“%1” could not be moved to “%2”: %3")
            .arg(QFileInfo(from).fileName(), to, QString::fromLocal8Bit(std::strerror(error.code())));
    }
}

// Removes the old topic folder once the moved session has left it empty; a folder that still
// holds anything, hidden entries included, stays.
void cleanupEmptyParent(const QString &movedFrom)
{
    QDir().rmdir(QFileInfo(movedFrom).path());
}

} // namespace

void AppState::stopSession()
{
    if (!m_isRecording)
        return;
    // The microphone switch goes first, so that no retry starts streaming after the stop.
    stopFollowingMicrophone();
    ++m_activity;
    setIsRecording(false);
    m_systemAudioCapture->stopCapture();
    // Cleared first, so that what the stop itself could not write stays shown.
    setSessionError(QString());
    writePendingTexts();
    m_timerTask.cancel();
    setIsPillExpanded(false);
    setShowRenameSheet(true);
}

// Stops streaming and writes what it had not confirmed yet, stamped now. Segments confirmed
// before the stop whose writes still wait for this thread go first: they come before the pending
// text, and a quit right after the stop would drop them. A text that cannot be written shows in
// sessionError as a confirmed segment's failure does, and the next one is still tried.
void AppState::writePendingTexts()
{
    const std::vector<TranscriptionService::UnconfirmedItem> pending = m_transcriptionService->stopStreaming();
    writeConfirmedSegments();
    for (const TranscriptionService::UnconfirmedItem &item : pending)
        appendConfirmedSegment(TranscriptionChunkEvent(item.text, item.confidence, item.source));
}

void AppState::finalizeSession()
{
    // Never leave a recording behind a closed log.
    if (m_isRecording)
        stopSession();
    ++m_activity;
    QStringList failures;
    if (m_currentSession)
        failures = writeEndAndTranscript(imagesDirOf(m_currentSession->directory),
                                         dataPathOf(m_currentSession->dataDirectory), m_currentSession->directory);
    else
        appendIgnoringFailure(SessionEndEvent(wholeSeconds(m_elapsedTime), QStringLiteral("completed"), std::nullopt));
    m_sessionStore->closeSession();
    clearSessionState();
    // The session closes all the same, but not quietly.
    if (!failures.isEmpty())
        setSessionError(failures.join(QLatin1Char('\n')));
}

QStringList AppState::writeEndAndTranscript(const std::optional<QString> &imagesDir,
                                            const std::optional<QString> &dataPath, const QString &directory)
{
    QStringList failures;
    try {
        m_sessionStore->appendEvent(SessionEndEvent(wholeSeconds(m_elapsedTime), QStringLiteral("completed"), imagesDir));
    } catch (const Error &error) {
        failures << saveFailure(QT_TRANSLATE_NOOP("L", "The end of the session could not be written to its log: %1"),
                                error);
    }
    // Lines an agent wrote since the watcher last read the log (its reads wait for writes to
    // settle) belong in the transcript too.
    m_sessionStore->reloadNow();
    const QList<SessionEvent> &stored = m_sessionStore->events();
    // The live view is this very walk over this very list while it shows no segment the log
    // refused: brought up to date, it spares walking a long session's events once more here.
    const QList<SessionEvent> transcribed = m_unwrittenEvents.isEmpty()
                                                ? events()
                                                : EventTransforms::deduplicated(stored, recordedLanguage(stored),
                                                                                  EventTransforms::kTranscriptWindow);
    const QString markdown = m_markdownGenerator.generate(transcribed, dataPath);
    try {
        Storage::ensureDirectoryExists(directory); // made again when removed while recording
        DurableFile::writeReplacing(QDir(directory).filePath(QStringLiteral("Session.md")), markdown.toUtf8());
    } catch (const Error &error) {
        failures << saveFailure(QT_TRANSLATE_NOOP("L", "Session.md could not be written: %1"), error);
    }
    return failures;
}

void AppState::clearSessionState()
{
    setShowRenameSheet(false);
    setCurrentSession(std::nullopt);
    setElapsedTime(0);
    m_sessionStartTime.reset();
}

QString AppState::renameSession(const QString &title, const QString &topic)
{
    if (!m_currentSession) {
        finalizeSession();
        return {};
    }
    if (m_isRecording)
        stopSession();
    ++m_activity;
    const Session session = *m_currentSession;
    const SessionFolders target =
        sessionFolders(session.created, title, topic, Storage::randomSuffix(4));

    // The folders move first, so that the end event and the transcript name where the session
    // really is, also when a move fails. The log stays open through the move (its descriptor
    // follows the folder); only the watcher, which follows paths, stops.
    m_sessionStore->stopWatching();
    QString directory = session.directory;
    QString dataDirectory = session.dataDirectory;
    std::optional<QString> failure;
    if (directory != target.directory) {
        failure = moveSessionFolder(directory, target.directory);
        if (!failure) {
            cleanupEmptyParent(directory);
            directory = target.directory;
        }
    }
    if (!failure && dataDirectory != target.dataDirectory) {
        failure = moveSessionFolder(dataDirectory, target.dataDirectory);
        if (!failure) {
            cleanupEmptyParent(dataDirectory);
            dataDirectory = target.dataDirectory;
        }
    }
    // The log held open went with its folder: the store finds it at its new path.
    m_sessionStore->sessionFoldersMoved(directory, dataDirectory);

    QStringList failures = writeEndAndTranscript(imagesDirOf(directory), dataPathOf(dataDirectory), directory);
    m_sessionStore->closeSession();
    if (failure) {
        const QString message = QStringLiteral("Session saved but could not move to ") + topic + QLatin1Char('/') +
                                title + QStringLiteral(": ") + *failure;
        qCWarning(lcAppState).noquote() << message;
        failures.prepend(message);
    }
    if (!failures.isEmpty())
        setSessionError(failures.join(QLatin1Char('\n')));
    clearSessionState();
    return directory;
}

void AppState::resumeCurrentSession(std::function<void()> done)
{
    if (!m_currentSession || m_isRecording) {
        if (done)
            done();
        return;
    }
    const uint64_t activity = ++m_activity;
    setShowRenameSheet(false);
    setIsPillExpanded(true);
    // The tick goes on from the value shown at the stop.
    m_sessionStartTime = m_sessionClock.now() -
                         std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(m_elapsedTime));
    setIsRecording(true);
    setSessionError(QString());
    startTimer();
    installTranscriptionHandlers();
    const std::optional<uint32_t> mic = m_audioDeviceManager->resolvedSelectedDeviceID();
    startCaptureAndStreaming(activity, mic, QStringLiteral("Failed to resume: "), std::move(done));
}
