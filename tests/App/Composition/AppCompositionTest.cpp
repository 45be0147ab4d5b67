// The application state on the real backends: a private PulseAudio server with a virtual
// microphone, pocketsphinx, the companion listener on loopback with curl as the phone.
#include "App/Composition/AppComposition.h"
#include "Extensions/UserDefaults.h"
#include "Services/Audio/SystemAudioCapture.h"
#include "Services/Session/SessionStore.h"
#include "support/EventLoop.h"
#include "support/PulseDaemon.h"
#include "support/SpeechSamples.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <future>
#include <gtest/gtest.h>

static auto *const pulseEnvironment = ::testing::AddGlobalTestEnvironment(new PulseDaemonEnvironment);

namespace {

QByteArray pngImage()
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Runs curl against the companion server while the main thread goes on serving it.
QByteArray curl(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("curl"), QStringList{"--silent", "--show-error", "--max-time", "20"} + arguments);
    EXPECT_TRUE(processEventsUntil([&] { return process.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

template <typename Fn>
void offMain(Fn fn)
{
    auto future = std::async(std::launch::async, fn);
    ASSERT_TRUE(processEventsUntil(
        [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000));
    future.get();
}

QString readFixture(const QString &name)
{
    QFile file(QStringLiteral(PALLWYN_SOURCE_DIR "/tests/App/fixtures/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(file.readAll());
}

QStringList typesOf(const QList<SessionEvent> &events)
{
    QStringList types;
    for (const SessionEvent &event : events)
        types.append(typeString(event.kind()));
    return types;
}

TEST(AppCompositionTest, ASessionGathersSpeechANoteAndAPhotoAndIsRenamed)
{
    ASSERT_TRUE(PulseDaemonEnvironment::daemon().isRunning());
    QTemporaryDir root;
    QTemporaryDir scratch;
    userDefaults()->clear();
    userDefaults()->setValue(QStringLiteral("storageRoot"), root.path());

    AppStateSetup setup;
    setup.companionAddress = QHostAddress::LocalHost;
    setup.companionPort = 0;
    setup.advertiseCompanion = false;
    const std::unique_ptr<AppState> app = makeAppState(setup);
    CompanionServer &server = *app->companionServer();
    ASSERT_TRUE(processEventsUntil([&] { return server.isRunning(); }));
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    const QString code = QStringLiteral("X-Pair-Code: ") + server.pairCode();

    app->loadModel();
    ASSERT_TRUE(processEventsUntil([&] { return !app->isModelLoading(); }, 60000));
    ASSERT_TRUE(app->isModelLoaded()) << app->modelError().toStdString();

    app->startSession(QStringLiteral("Untitled"), QStringLiteral("Untitled"));
    ASSERT_TRUE(processEventsUntil([&] { return app->transcriptionService()->isTranscribing(); }, 30000));
    ASSERT_TRUE(app->sessionError().isNull()) << app->sessionError().toStdString();

    curl({"-X", "POST", base + "/note", "-H", code, "-H", "Content-Type: application/json", "--data",
          R"({"text":"A note from the phone"})"});
    curl({"-X", "POST", base + "/photo/metadata", "-H", code, "-H", "Content-Type: application/json", "--data",
          R"({"filename":"IMG_0001.png"})"});
    const QString photo = scratch.filePath(QStringLiteral("photo.png"));
    QFile photoFile(photo);
    ASSERT_TRUE(photoFile.open(QIODevice::WriteOnly));
    photoFile.write(pngImage());
    photoFile.close();
    curl({"-X", "POST", base + "/photo/data", "-H", code, "-H", "X-Filename: IMG_0001.png", "-H",
          "Content-Type: application/octet-stream", "--data-binary", "@" + photo});
    ASSERT_TRUE(processEventsUntil([&] {
        return typesOf(app->sessionStore()->events()).contains(QStringLiteral("photo_delivered"));
    }));

    // The speech comes last, so that the transcript ends in one paragraph of it.
    const QString speech = joinTestRecordings(scratch.path(), 0.8, 4.0);
    offMain([&] { ASSERT_TRUE(PulseDaemonEnvironment::daemon().play(speech, QStringLiteral("micsink"))); });
    processEventsFor(1000);

    app->stopSession();
    ASSERT_TRUE(app->showRenameSheet());
    const QString moved = app->renameSession(QStringLiteral("Standup"), QStringLiteral("Work"));
    ASSERT_TRUE(app->sessionError().isNull()) << app->sessionError().toStdString();
    ASSERT_FALSE(moved.isEmpty());
    const QString data = root.filePath(QStringLiteral("data/Work/") + QFileInfo(moved).fileName());
    EXPECT_TRUE(moved.startsWith(root.filePath(QStringLiteral("sessions/Work/"))));
    EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("sessions/Untitled"))));

    SessionStore reader;
    const QList<SessionEvent> events = reader.loadEvents(SessionStore::resolveJsonlURL(data));
    const QStringList types = typesOf(events);
    EXPECT_EQ(types.first(), "session_start");
    EXPECT_EQ(types.last(), "session_end");
    for (const char *type : {"user_note", "photo_pending", "photo_delivered"})
        EXPECT_EQ(types.count(QString::fromLatin1(type)), 1) << type;

    // The speech: each sentence said, by enough of its content words, in the log's transcription
    // events.
    QString heard;
    for (const SessionEvent &event : events)
        if (const auto *chunk = event.as<TranscriptionChunkEvent>())
            heard += QLatin1Char(' ') + chunk->text;
    QStringList notHeard;
    for (const SentenceNotHeard &missing : sentencesNotHeard(testRecordingSentences(), heard))
        notHeard.append(QStringLiteral("\"%1\" (missed: %2)").arg(missing.sentence, missing.missed.join(QStringLiteral(", "))));
    EXPECT_TRUE(notHeard.isEmpty()) << "not heard: " << notHeard.join(QStringLiteral("; ")).toStdString()
                                    << "\nheard: " << heard.toStdString();

    const QString images = moved + QStringLiteral("/images");
    QFile saved(images + QStringLiteral("/IMG_0001.png"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), pngImage());

    // Session.md is the transcript of these events, pointing at the moved log: the fixture with
    // the session's folder, the photo's announcement time ("h:mm a", local time) and the words
    // heard, which run on as one paragraph.
    QFile markdown(moved + QStringLiteral("/Session.md"));
    ASSERT_TRUE(markdown.open(QIODevice::ReadOnly));
    QString photoAnnounced;
    for (const SessionEvent &event : events)
        if (const auto *pending = event.as<PhotoPendingEvent>())
            photoAnnounced = QLocale::system().toString(
                QDateTime::fromString(pending->timestamp, Qt::ISODate).toLocalTime().time(), QStringLiteral("h:mm AP"));
    const QString expected = readFixture(QStringLiteral("session-with-note-photo-and-speech.md"))
                                 .replace(QStringLiteral("{session folder}"), QFileInfo(moved).fileName())
                                 .replace(QStringLiteral("{photo time}"), photoAnnounced)
                                 .replace(QStringLiteral("{speech}"), heard.trimmed());
    EXPECT_EQ(markdown.readAll().toStdString(), expected.toStdString());
}

// The audio server crashes in the middle of a session in mode both and is started again: the banner
// says so while it is away, and then the microphone and the system audio are transcribed again in
// the same session.
TEST(AppCompositionTest, BothSourcesGoOnAfterTheAudioServerIsBack)
{
    ASSERT_TRUE(PulseDaemonEnvironment::daemon().isRunning());
    QTemporaryDir root;
    userDefaults()->clear();
    userDefaults()->setValue(QStringLiteral("storageRoot"), root.path());
    userDefaults()->setValue(QStringLiteral("audioCaptureMode"), QStringLiteral("both"));
    AppStateSetup setup;
    setup.companionAddress = QHostAddress::LocalHost;
    setup.companionPort = 0;
    setup.advertiseCompanion = false;
    const std::unique_ptr<AppState> app = makeAppState(setup);
    app->loadModel();
    ASSERT_TRUE(processEventsUntil([&] { return !app->isModelLoading(); }, 60000));
    ASSERT_TRUE(app->isModelLoaded()) << app->modelError().toStdString();
    bool started = false;
    app->startSession(QStringLiteral("Untitled"), QStringLiteral("Untitled"), [&] { started = true; });
    ASSERT_TRUE(processEventsUntil([&] { return started; }, 30000));
    ASSERT_TRUE(app->systemAudioCapture()->isCapturing() && app->transcriptionService()->isTranscribing())
        << app->sessionError().toStdString();

    ASSERT_TRUE(PulseDaemonEnvironment::daemon().crash());
    const QString lost = QStringLiteral("Audio server unavailable. Transcription paused, reconnecting...");
    ASSERT_TRUE(processEventsUntil([&] { return app->sessionError() == lost; })) << app->sessionError().toStdString();
    EXPECT_FALSE(app->transcriptionService()->isTranscribing());

    QString error;
    ASSERT_TRUE(PulseDaemonEnvironment::daemon().start(&error)) << qPrintable(error);
    ASSERT_TRUE(processEventsUntil([&] {
        return app->sessionError().isNull() && app->systemAudioCapture()->isCapturing() &&
               app->transcriptionService()->isTranscribing();
    }, 30000)) << app->sessionError().toStdString();
    const qsizetype eventsAtReturn = app->sessionStore()->events().size();

    const QString sentences = QStringLiteral("/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-");
    offMain([&] { ASSERT_TRUE(PulseDaemonEnvironment::daemon().play(sentences + "0870.wav", QStringLiteral("micsink"))); });
    offMain([&] { ASSERT_TRUE(PulseDaemonEnvironment::daemon().play(sentences + "0880.wav", QStringLiteral("spk"))); });
    // Each source has heard something: confirmed, or still pending (the stop writes that).
    const auto heardSince = [](const QList<SessionEvent> &events, qsizetype from, AudioSource source) {
        QString heard;
        for (qsizetype i = from; i < events.size(); ++i)
            if (const auto *chunk = events.at(i).as<TranscriptionChunkEvent>(); chunk && chunk->source == source)
                heard += chunk->text + QLatin1Char(' ');
        return heard.trimmed();
    };
    TranscriptionService &service = *app->transcriptionService();
    EXPECT_TRUE(processEventsUntil([&] {
        const QList<SessionEvent> &events = app->sessionStore()->events();
        return !(heardSince(events, eventsAtReturn, AudioSource::mic) + service.micPartialText()).isEmpty() &&
               !(heardSince(events, eventsAtReturn, AudioSource::device) + service.devicePartialText()).isEmpty();
    }, 60000));
    const Session session = *app->currentSession();
    app->stopSession();
    app->finalizeSession();

    SessionStore reader;
    const QList<SessionEvent> events = reader.loadEvents(SessionStore::resolveJsonlURL(session.dataDirectory));
    EXPECT_EQ(typesOf(events).count(QStringLiteral("session_start")), 1);
    EXPECT_FALSE(heardSince(events, eventsAtReturn, AudioSource::mic).isEmpty());
    EXPECT_FALSE(heardSince(events, eventsAtReturn, AudioSource::device).isEmpty());
}

} // namespace
