/*
 * Tests TranscriptionService against fakes for its speech engine factory, permissions and system
 * speech, built with loop waits of 2 ms so streaming loops turn over quickly. The fixture collects
 * errors, model-state texts and confirmed segments through the service's callbacks; errors and
 * confirmations are kept under a mutex, while state texts are asserted to arrive on the service's
 * thread. Initialization and starts run on a thread of their own through offMain while the test
 * thread keeps handling events, so work the service posts back can run and exceptions still reach
 * the test. TearDown stops streaming before the service is destroyed.
 */
#include "Extensions/CatchAudioException.h"
#include "Extensions/Error.h"
#include "Platform/SystemSpeech.h"
#include "Services/Transcription/TranscriptionService.h"
#include "support/EventLoop.h"
#include "support/FakePermissions.h"
#include "support/FakeSpeechEngine.h"
#include "support/FakeSystemSpeech.h"
#include "support/TranscriptionServiceTestAccess.h"

#include <QThread>
#include <future>
#include <gtest/gtest.h>
#include <optional>

namespace {

using Item = TranscriptionService::UnconfirmedItem;

// Returns a new fake whose availability is set; a test that needs available system speech replaces
// the fixture's fake with one of these and calls SetUp again, so the rebuilt service gets it.
std::shared_ptr<FakeSystemSpeech> systemSpeechAvailable(bool available)
{
    auto system = std::make_shared<FakeSystemSpeech>();
    system->available = available;
    return system;
}

// Stands in for the system microphone transcriber: start throws an Error in domain
// "AppleSpeechMicTranscriber", code 1, while startError is set, and stop only counts.
class FakeMicTranscriber : public MicSpeechTranscribing
{
public:
    std::optional<QString> startError;
    std::atomic<int> stops{0};
    // Filled by the test's factory with what the service handed over, so the test can fire onFinal
    // and onPartial itself.
    Callbacks callbacks;

    void start() override
    {
        if (startError)
            throw Error(QStringLiteral("AppleSpeechMicTranscriber"), 1, *startError);
    }
    void stop() override { ++stops; }
};

class TranscriptionServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        service = makeService();
        service->setOnError([this](const QString &message) {
            std::lock_guard lock(mutex);
            errors.push_back(message);
        });
        service->setOnModelStateChange([this](const QString &text) {
            EXPECT_EQ(QThread::currentThread(), service->thread());
            states.push_back(text);
        });
        service->setOnConfirmedSegment([this](const QString &text, double confidence, AudioSource source) {
            std::lock_guard lock(mutex);
            confirmed.push_back({text, confidence, source});
        });
    }

    std::unique_ptr<TranscriptionService> makeService()
    {
        // Both waits shortened to 2 ms, so a loop with nothing to do, or one whose pass failed,
        // tries again quickly.
        TranscriptionService::LoopTiming timing;
        timing.idleWait = std::chrono::milliseconds(2);
        timing.failureWait = std::chrono::milliseconds(2);
        return std::make_unique<TranscriptionService>(factory, permissions, systemSpeech, Clock::steady(), timing);
    }

    // Streaming is stopped before the service goes, so its loop and recorder end while the service
    // still exists.
    void TearDown() override
    {
        service->stopStreaming();
        service.reset();
    }

    // Runs fn on a thread of its own while the main thread keeps processing events, as a
    // background task would; rethrows what fn threw.
    template <typename Fn>
    void offMain(Fn fn)
    {
        // std::launch::async puts fn on a new thread; polling with a zero wait lets the test
        // thread run posted events that fn may be waiting on, and get() then rethrows whatever fn
        // threw, which is how EXPECT_THROW around start sees a failing start.
        auto future = std::async(std::launch::async, fn);
        ASSERT_TRUE(processEventsUntil([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        future.get();
    }

    void initializeModel()
    {
        // processEventsFor(10) lets the state reports posted after initialize returns reach the
        // states list.
        offMain([this] { service->initialize(QStringLiteral("fake-model")); });
        processEventsFor(10);
    }

    void start(AudioCaptureMode mode, const QString &language = QStringLiteral("en"))
    {
        // Capturing by reference holds here because offMain does not return until fn has ended.
        offMain([&] { service->startStreaming(std::nullopt, language, nullptr, mode); });
    }

    QStringList errorList()
    {
        std::lock_guard lock(mutex);
        return errors;
    }

    std::shared_ptr<FakeSpeechEngineFactory> factory = std::make_shared<FakeSpeechEngineFactory>();
    std::shared_ptr<FakePermissions> permissions = std::make_shared<FakePermissions>();
    std::shared_ptr<FakeSystemSpeech> systemSpeech = systemSpeechAvailable(false);
    std::unique_ptr<TranscriptionService> service;
    // Bound to the factory's engine at construction; factory is declared above it, so it is
    // already made when this reference is taken.
    FakeSpeechEngine &engine = *factory->engine;
    // Guards errors and confirmed, which the service's callbacks may fill from other threads.
    std::mutex mutex;
    QStringList errors;
    QStringList states;
    std::vector<Item> confirmed;
};

TEST_F(TranscriptionServiceTest, ANewServiceIsIdleWithNothingPending)
{
    EXPECT_EQ(service->modelState(), "unloaded");
    EXPECT_EQ(service->micPartialText(), "");
    EXPECT_EQ(service->devicePartialText(), "");
    EXPECT_EQ(service->micBackend(), TranscriptionService::MicTranscriptionBackend::hushengine);
    EXPECT_EQ(service->hushengine(), nullptr);
    EXPECT_FALSE(service->isModelReady());
    EXPECT_FALSE(service->isTranscribing());
    EXPECT_TRUE(TranscriptionServiceTestAccess::consumeLatestUnconfirmed(*service).empty());
}

// Pending text is trimmed, a whitespace-only text is dropped, and consuming empties the store; the
// microphone's text comes first even though the device's was set earlier.
TEST_F(TranscriptionServiceTest, PendingTextsAreHandedOverOnceMicrophoneFirst)
{
    auto &s = *service;
    TranscriptionServiceTestAccess::updateLatestUnconfirmed(s, " hello there ", 0.35, AudioSource::mic);
    EXPECT_EQ(TranscriptionServiceTestAccess::consumeLatestUnconfirmed(s),
              (std::vector<Item>{{"hello there", 0.35, AudioSource::mic}}));
    EXPECT_TRUE(TranscriptionServiceTestAccess::consumeLatestUnconfirmed(s).empty());

    TranscriptionServiceTestAccess::updateLatestUnconfirmed(s, " \n ", 0.5, AudioSource::mic);
    EXPECT_TRUE(TranscriptionServiceTestAccess::consumeLatestUnconfirmed(s).empty());

    TranscriptionServiceTestAccess::updateLatestUnconfirmed(s, "from the speakers", 0.35, AudioSource::device);
    TranscriptionServiceTestAccess::updateLatestUnconfirmed(s, "from the mic", 0.6, AudioSource::mic);
    EXPECT_EQ(TranscriptionServiceTestAccess::consumeLatestUnconfirmed(s),
              (std::vector<Item>{{"from the mic", 0.6, AudioSource::mic}, {"from the speakers", 0.35, AudioSource::device}}));
}

TEST_F(TranscriptionServiceTest, ModelSetUpReportsItsStatesOnTheMainThreadInOrder)
{
    initializeModel();
    // Five reports in order: "downloading", "loading", then "Loading", "Loaded", "Loaded", with
    // the capitalized texts coming after the lower-case ones.
    EXPECT_EQ(states, (QStringList{"downloading", "loading", "Loading", "Loaded", "Loaded"}));
    EXPECT_EQ(service->modelState(), "Loaded");
    EXPECT_TRUE(service->isModelReady());
    ASSERT_EQ(factory->configurations.size(), 1u);
    const SpeechEngineConfiguration &configuration = factory->configurations[0];
    EXPECT_EQ(configuration.model, "fake-model");
    EXPECT_TRUE(configuration.verbose);
    EXPECT_FALSE(configuration.prewarm);
    EXPECT_FALSE(configuration.load);
    // The engine is configured verbose and to download, but neither to load nor to prewarm.
    EXPECT_TRUE(configuration.download);

    // Later reports of the engine reach the state too.
    engine.setState(ModelState::unloading);
    // Not asserted: if the state never changes, the EXPECT on the last report below fails instead.
    processEventsUntil([&] { return service->modelState() == "Unloading"; });
    EXPECT_EQ(states.last(), "Unloading");
}

TEST_F(TranscriptionServiceTest, FailedCreationOrLoadingLeavesTheModelNotReady)
{
    // A failed creation stops the reports at "downloading"; a failed load still leaves the engine
    // set in the service, yet not ready.
    factory->createError = QStringLiteral("no such model");
    EXPECT_THROW(initializeModel(), Error);
    EXPECT_EQ(states, (QStringList{"downloading"}));
    EXPECT_EQ(service->modelState(), "downloading");
    EXPECT_FALSE(service->isModelReady());

    factory->createError.reset();
    engine.loadError = QStringLiteral("broken files");
    engine.statesDuringLoad = {ModelState::loading, ModelState::unloaded};
    EXPECT_THROW(initializeModel(), Error);
    EXPECT_NE(service->hushengine(), nullptr);
    EXPECT_FALSE(service->isModelReady());

    // Loaded but without a tokenizer is not ready either.
    engine.loadError.reset();
    engine.statesDuringLoad = {ModelState::loaded};
    engine.tokenizerAfterLoad = false;
    initializeModel();
    EXPECT_EQ(service->modelState(), "Loaded");
    EXPECT_FALSE(service->isModelReady());
}

// The engine outlives the service that set it up: its later reports reach no one, not even the
// next service made in the same memory, as an allocator may well place it. A report that held on
// to the gone service reaches that next one (a pointer to a gone object refers to the new object of
// its type made in its place), so such a fault fails here instead of touching freed memory.
TEST_F(TranscriptionServiceTest, ModelStateReportsAfterTheServiceIsGoneDoNothing)
{
    // An optional so the second service is built in the very storage the first one had.
    std::optional<TranscriptionService> place;
    place.emplace(factory, permissions, systemSpeech, Clock::steady());
    offMain([&] { place->initialize(QStringLiteral("fake-model")); });
    ASSERT_TRUE(processPostedEvents());
    ASSERT_EQ(place->modelState().toStdString(), "Loaded");
    // The first service is destroyed while the factory, and so its engine, lives on.
    place.reset();

    place.emplace(factory, permissions, systemSpeech, Clock::steady());
    QStringList reported;
    place->setOnModelStateChange([&reported](const QString &text) { reported.append(text); });
    engine.setState(ModelState::unloading);
    // The report is re-posted to the main thread: once a mark queued after it has run, it has had
    // its turn.
    ASSERT_TRUE(processPostedEvents());
    EXPECT_TRUE(reported.isEmpty()) << "reported: " << reported.join(", ").toStdString();
    // The report went to no one: the new service's own state is still its initial "unloaded".
    EXPECT_EQ(place->modelState().toStdString(), "unloaded");
}

// Four starts, each failing for its own reason: no engine, no tokenizer, an unsupported language
// whose message quotes "fr", and denied microphone access.
TEST_F(TranscriptionServiceTest, StartsThatCannotRunReportWhyAndLeaveNothingRunning)
{
    start(AudioCaptureMode::micOnly);
    EXPECT_EQ(errorList(), (QStringList{"Hushengine not initialized"}));

    engine.tokenizerAfterLoad = false;
    initializeModel();
    start(AudioCaptureMode::micOnly);
    EXPECT_EQ(errorList().last(), "Tokenizer not loaded");

    engine.setTokenizer(true);
    start(AudioCaptureMode::micOnly, QStringLiteral("fr"));
    EXPECT_TRUE(errorList().last().contains("\"fr\"")) << errorList().last().toStdString();

    permissions->microphone = MicrophoneAuthorization::denied;
    start(AudioCaptureMode::both, QStringLiteral("EN"));
    EXPECT_EQ(errorList().last(),
              "Microphone access denied. Grant permission in System Settings > Privacy & Security > Microphone.");
    // "EN" is stored as "en", and language and mode are kept even though this start failed.
    EXPECT_EQ(service->configuredLanguage(), "en");
    EXPECT_EQ(service->configuredMode(), AudioCaptureMode::both);

    EXPECT_FALSE(service->isTranscribing());
    EXPECT_FALSE(service->hasTranscriptionTask());
    EXPECT_EQ(engine.recorder().starts, 0);
}

TEST_F(TranscriptionServiceTest, DeviceOnlyStartAsksNothingAndStartsOnlyTheLoop)
{
    initializeModel();
    permissions->microphone = MicrophoneAuthorization::denied;
    // Device-only asks for no permission even with the microphone denied, and never touches the
    // recorder, neither at start nor at stop.
    start(AudioCaptureMode::deviceOnly);
    EXPECT_TRUE(errorList().isEmpty());
    EXPECT_EQ(permissions->recordRequests, 0);
    EXPECT_EQ(permissions->speechRequests, 0);
    EXPECT_EQ(engine.recorder().starts, 0);
    EXPECT_TRUE(service->isTranscribing());
    EXPECT_TRUE(service->hasTranscriptionTask());
    service->stopStreaming();
    EXPECT_FALSE(service->isTranscribing());
    EXPECT_FALSE(service->hasTranscriptionTask());
    EXPECT_EQ(engine.recorder().stops, 0);
}

TEST_F(TranscriptionServiceTest, WithoutSystemSpeechTheMicrophoneUsesTheEngineRecorder)
{
    bool factoryUsed = false;
    // The factory is installed, but with system speech unavailable the service does not call it
    // and does not ask for speech permission, though that permission is still undetermined.
    service->setMicSpeechTranscriberFactory([&](auto, const QString &, MicSpeechTranscribing::Callbacks) {
        factoryUsed = true;
        return std::make_shared<FakeMicTranscriber>();
    });
    permissions->speech = SpeechRecognitionAuthorization::notDetermined;
    initializeModel();
    start(AudioCaptureMode::micOnly);
    EXPECT_FALSE(factoryUsed);
    EXPECT_EQ(permissions->speechRequests, 0);
    EXPECT_EQ(engine.recorder().starts, 1);
    EXPECT_TRUE(engine.recorder().recording);
    EXPECT_TRUE(service->hasTranscriptionTask());
    service->stopStreaming();
    EXPECT_FALSE(engine.recorder().recording);
}

TEST_F(TranscriptionServiceTest, SystemSpeechTakesTheMicrophoneWhenAuthorized)
{
    systemSpeech = systemSpeechAvailable(true);
    // Called again so the service is rebuilt with the available system speech assigned just above.
    SetUp();
    auto transcriber = std::make_shared<FakeMicTranscriber>();
    QStringList languages;
    service->setMicSpeechTranscriberFactory([&](std::optional<uint32_t>, const QString &language,
                                                MicSpeechTranscribing::Callbacks callbacks) {
        languages.append(language);
        transcriber->callbacks = std::move(callbacks);
        return transcriber;
    });
    permissions->speech = SpeechRecognitionAuthorization::authorized;
    initializeModel();
    start(AudioCaptureMode::micOnly, QStringLiteral("zh"));
    EXPECT_EQ(languages, QStringList{"zh"});
    EXPECT_TRUE(service->isTranscribing());
    EXPECT_EQ(service->micBackend(), TranscriptionService::MicTranscriptionBackend::appleSpeech);
    // With system speech on the microphone, no transcription loop runs and the engine recorder is
    // never started.
    EXPECT_FALSE(service->hasTranscriptionTask());
    EXPECT_EQ(engine.recorder().starts, 0);

    // Finals pass the filters but no duplicate test; partials are shown and flushed at stop.
    transcriber->callbacks.onFinal(QStringLiteral("你好世界"), 0.9);
    transcriber->callbacks.onFinal(QStringLiteral("你好世界"), 0.8);
    transcriber->callbacks.onFinal(QStringLiteral("  "), 0.8);
    transcriber->callbacks.onPartial(QStringLiteral(" still talking "), 0.6);
    processEventsUntil([&] { return service->micPartialText() == "still talking"; });
    // Both identical finals are confirmed, each with its own confidence, and the whitespace-only
    // final is not.
    EXPECT_EQ(confirmed, (std::vector<Item>{{"你好世界", 0.9, AudioSource::mic}, {"你好世界", 0.8, AudioSource::mic}}));
    // Stopping returns the trimmed partial with its confidence and calls the transcriber's stop
    // once.
    EXPECT_EQ(service->stopStreaming(), (std::vector<Item>{{"still talking", 0.6, AudioSource::mic}}));
    EXPECT_EQ(transcriber->stops, 1);
    EXPECT_EQ(service->micBackend(), TranscriptionService::MicTranscriptionBackend::hushengine);

    // In an English stream a final without English letters is dropped; a failing start falls back.
    transcriber->startError = QStringLiteral("no assets");
    start(AudioCaptureMode::micOnly, QStringLiteral("en"));
    EXPECT_EQ(service->micBackend(), TranscriptionService::MicTranscriptionBackend::hushengine);
    // The recorder's count rises from 0 to 1: the failed system transcriber left the microphone to
    // the engine recorder.
    EXPECT_EQ(engine.recorder().starts, 1);
    confirmed.clear();
    transcriber->callbacks.onFinal(QStringLiteral("你好世界"), 0.9);
    EXPECT_TRUE(confirmed.empty());
}

TEST_F(TranscriptionServiceTest, RecorderFailuresAreThrown)
{
    initializeModel();
    engine.recorder().startError = QStringLiteral("no such microphone");
    try {
        start(AudioCaptureMode::micOnly);
        FAIL() << "nothing thrown";
    } catch (const Error &error) {
        // The recorder's Error reaches the caller with its message unchanged.
        EXPECT_EQ(error.localizedDescription(), "no such microphone");
    }
    EXPECT_FALSE(service->isTranscribing());
    EXPECT_FALSE(service->hasTranscriptionTask());

    // A foreign exception from the audio layer becomes an error with its message.
    engine.recorder().startError.reset();
    engine.recorder().onStart = [] { throw std::runtime_error("device exploded"); };
    try {
        start(AudioCaptureMode::both);
        FAIL() << "nothing thrown";
    } catch (const Error &error) {
        // A std::runtime_error from the audio layer is rethrown as an Error in
        // audioExceptionDomain with code -1 and the exception's message.
        EXPECT_EQ(error.domain(), audioExceptionDomain);
        EXPECT_EQ(error.code(), -1);
        EXPECT_EQ(error.localizedDescription(), "device exploded");
    }
    EXPECT_FALSE(service->isTranscribing());
}

// Receivers of the state notifications may call back into the service: no lock of the service is
// held while they run, neither on a start nor on a start whose recorder fails. Starts run off the
// main thread, yet the property changes, with its signal, on the main thread.
TEST_F(TranscriptionServiceTest, StateReceiversRunOnTheMainThreadWithoutTheServiceLocks)
{
    initializeModel();
    std::atomic<int> notified{0};
    QObject::connect(
        service.get(), &TranscriptionService::isTranscribingChanged, service.get(),
        [&] {
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            service->hasTranscriptionTask();
            ++notified;
        },
        Qt::DirectConnection);
    start(AudioCaptureMode::micOnly);
    EXPECT_TRUE(service->isTranscribing());
    service->stopStreaming();
    engine.recorder().startError = QStringLiteral("no such microphone");
    EXPECT_THROW(start(AudioCaptureMode::micOnly), Error);
    EXPECT_FALSE(service->isTranscribing());
    // Four notifications in all, across a start, a stop and a start whose recorder fails.
    EXPECT_EQ(notified.load(), 4);
}

TEST_F(TranscriptionServiceTest, StopFlushKeepsTheLongerOfPendingAndShownText)
{
    struct Case {
        const char *pending;
        double pendingConfidence;
        const char *partial;
        std::vector<Item> expected;
    } cases[] = {
        {"hello there", 0.7, "hello there friend", {{"hello there friend", 0.35, AudioSource::mic}}},
        {"hello there", 0.7, "general kenobi", {{"hello there", 0.7, AudioSource::mic}}},
        {"", 0.35, "Thank you.", {}},
        {"", 0.35, "", {}},
    };
    for (const Case &c : cases) {
        TranscriptionServiceTestAccess::updateLatestUnconfirmed(*service, c.pending, c.pendingConfidence, AudioSource::mic);
        TranscriptionServiceTestAccess::setPartialText(*service, AudioSource::mic, c.partial);
        // Each stop also clears the shown partial, so the next case starts with none.
        EXPECT_EQ(service->stopStreaming(), c.expected) << c.partial;
        EXPECT_EQ(service->micPartialText(), "");
        EXPECT_FALSE(service->isTranscribing());
    }
}

// A stop that arrives while a start still waits for the permission answer wins: the start gives up
// and leaves no recorder and no loop running.
TEST_F(TranscriptionServiceTest, AStopDuringAStartLeavesNothingRunning)
{
    initializeModel();
    // waiting tells the test the start has reached the permission request; answered keeps that
    // request blocked until the test has stopped.
    std::promise<void> waiting;
    std::promise<void> answer;
    std::shared_future<void> answered = answer.get_future().share();
    permissions->onRequestRecordPermission = [&] {
        waiting.set_value();
        answered.wait();
    };
    // std::async rather than offMain, because the test thread must call stopStreaming while this
    // start is still blocked.
    auto starting = std::async(std::launch::async, [&] {
        service->startStreaming(std::nullopt, QStringLiteral("en"), nullptr, AudioCaptureMode::micOnly);
    });
    waiting.get_future().wait();
    // Nothing is pending yet, so the stop hands back an empty list.
    EXPECT_TRUE(service->stopStreaming().empty());
    answer.set_value();
    starting.get();
    // Whatever the start that gave up posted to the main thread has had its turn before a mark
    // queued after its end.
    ASSERT_TRUE(processPostedEvents());
    EXPECT_FALSE(service->isTranscribing());
    EXPECT_FALSE(service->hasTranscriptionTask());
    // The recorder was never started, so the start gave up right after the permission answer.
    EXPECT_EQ(engine.recorder().starts, 0);
    EXPECT_FALSE(engine.recorder().recording);

    // The next start runs normally.
    permissions->onRequestRecordPermission = nullptr;
    start(AudioCaptureMode::micOnly);
    EXPECT_TRUE(service->isTranscribing());
    EXPECT_TRUE(engine.recorder().recording);
}

} // namespace
