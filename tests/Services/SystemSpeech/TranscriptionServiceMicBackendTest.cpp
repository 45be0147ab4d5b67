// The transcription service's choice of microphone backend with the system speech transcriber
// plugged in: the authorized path on fakes, the fall-backs to the engine's recorder, and Linux.
#include "App/Composition/LinuxMicSpeechTranscriberFactory.h"
#include "Platform/Linux/LinuxSystemSpeech.h"
#include "Platform/Soxr/SoxrAudioConverter.h"
#include "Services/SystemSpeech/AppleSpeechMicTranscriber.h"
#include "Services/Transcription/TranscriptionService.h"
#include "support/EventLoop.h"
#include "support/ExpectTranscriberError.h"
#include "support/FakeMicrophoneCapture.h"
#include "support/FakePermissions.h"
#include "support/FakeSpeechEngine.h"
#include "support/FakeSystemSpeech.h"

#include <future>
#include <gtest/gtest.h>

namespace {

using Backend = TranscriptionService::MicTranscriptionBackend;
using Item = TranscriptionService::UnconfirmedItem;

class TranscriptionServiceMicBackendTest : public ::testing::Test
{
public:
    void makeService(std::shared_ptr<SystemSpeech> speech, MicSpeechTranscriberFactory factory)
    {
        TranscriptionService::LoopTiming timing;
        timing.idleWait = std::chrono::milliseconds(2);
        timing.failureWait = std::chrono::milliseconds(2);
        service = std::make_unique<TranscriptionService>(engines, permissions, speech, Clock::steady(), timing);
        service->setMicSpeechTranscriberFactory(std::move(factory));
        service->setOnError([this](const QString &message) {
            std::lock_guard lock(mutex);
            errors << message;
        });
        service->setOnConfirmedSegment([this](const QString &text, double confidence, AudioSource source) {
            std::lock_guard lock(mutex);
            confirmed.push_back({text, confidence, source});
        });
        runOffMain([this] { service->initialize("fake-model"); });
    }

    // With the scripted analyzer system and microphone: the product's transcriber on fakes.
    void makeServiceOnFakes()
    {
        makeService(speech, AppleSpeechMicTranscriber::factory({speech, microphone, SoxrAudioConverter::factory()}));
    }

    void TearDown() override
    {
        if (service)
            service->stopStreaming();
    }

    // The start runs off the main thread, as the application runs it.
    template <typename Fn>
    void runOffMain(Fn fn)
    {
        auto done = std::async(std::launch::async, fn);
        ASSERT_TRUE(processEventsUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        done.get();
    }

    void start(AudioCaptureMode mode, const QString &language = "en")
    {
        runOffMain([&] { service->startStreaming(std::nullopt, language, nullptr, mode); });
    }

    std::vector<Item> confirmedItems()
    {
        std::lock_guard lock(mutex);
        return confirmed;
    }

    std::shared_ptr<FakeSpeechEngineFactory> engines = std::make_shared<FakeSpeechEngineFactory>();
    FakeSpeechEngine &engine = *engines->engine;
    std::shared_ptr<FakePermissions> permissions = std::make_shared<FakePermissions>();
    std::shared_ptr<FakeSystemSpeech> speech = std::make_shared<FakeSystemSpeech>();
    std::shared_ptr<FakeMicrophoneCapture> microphone = std::make_shared<FakeMicrophoneCapture>();
    std::unique_ptr<TranscriptionService> service;
    std::mutex mutex;
    QStringList errors;
    std::vector<Item> confirmed;
};

} // namespace

// Authorized: the transcriber captures the microphone and its finals become confirmed segments;
// the engine's recorder stays off and, in microphone-only mode, no loop runs.
TEST_F(TranscriptionServiceMicBackendTest, AuthorizedStartTranscribesTheMicrophoneWithTheSystemAnalyzer)
{
    permissions->speech = SpeechRecognitionAuthorization::notDetermined;
    permissions->speechAnswer = SpeechRecognitionAuthorization::authorized;
    makeServiceOnFakes();
    start(AudioCaptureMode::micOnly);
    EXPECT_EQ(permissions->speechRequests, 1);
    EXPECT_EQ(service->micBackend(), Backend::appleSpeech);
    EXPECT_TRUE(service->isTranscribing());
    EXPECT_FALSE(service->hasTranscriptionTask());
    EXPECT_EQ(engine.recorder().starts, 0);
    EXPECT_TRUE(microphone->isRunning());

    speech->transcriber()->deliver({{"hello", 0.9}, {" ", std::nullopt}, {"world", 0.5}}, true, 1, 1);
    speech->transcriber()->deliverText("still talking", false, 2, 1);
    ASSERT_TRUE(processEventsUntil([&] { return !confirmedItems().empty() && service->micPartialText() == "still talking"; }));
    ASSERT_EQ(confirmedItems().size(), 1u);
    EXPECT_EQ(confirmedItems()[0].text, "hello world");
    EXPECT_NEAR(confirmedItems()[0].confidence, 7.8 / 11, 1e-9);
    EXPECT_EQ(confirmedItems()[0].source, AudioSource::mic);

    // Stop hands back the unconfirmed text and takes the capture down.
    const std::vector<Item> flushed = service->stopStreaming();
    ASSERT_EQ(flushed.size(), 1u);
    EXPECT_EQ(flushed[0].text, "still talking");
    EXPECT_FALSE(microphone->isRunning());
    EXPECT_EQ(service->micBackend(), Backend::hushengine);
    EXPECT_TRUE(processEventsUntil([&] { return speech->analyzer()->cancelCount() == 1; }));
}

// Errors of the running transcriber reach the service's error callback unchanged.
TEST_F(TranscriptionServiceMicBackendTest, RunningTranscriberErrorsReachOnError)
{
    permissions->speech = SpeechRecognitionAuthorization::authorized;
    makeServiceOnFakes();
    start(AudioCaptureMode::both);
    EXPECT_EQ(service->micBackend(), Backend::appleSpeech);
    EXPECT_TRUE(service->hasTranscriptionTask()); // the loop runs for the system audio
    ASSERT_TRUE(processEventsUntil([&] { return speech->analyzer()->isRunning(); }));
    speech->analyzer()->failAnalysis(Error("Speech", 3, "model evicted"));
    ASSERT_TRUE(processEventsUntil([&] {
        std::lock_guard lock(mutex);
        return !errors.isEmpty();
    }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(errors, QStringList{"Apple Speech analyzer failed: model evicted"});
}

// Whenever the system analyzer cannot take the microphone, the engine's recorder does, and the
// user sees no error: not authorized, a language without a locale, a microphone whose samples
// cannot be decoded (refused at set-up rather than failing on every cycle).
TEST_F(TranscriptionServiceMicBackendTest, FallsBackToTheEngineRecorder)
{
    struct Case
    {
        const char *name;
        std::function<void(TranscriptionServiceMicBackendTest &)> script;
        QString language;
        bool analyzerAsked; // the transcriber was made and asked the system for its locale
    };
    const std::vector<Case> cases{
        {"not authorized", [](auto &t) { t.permissions->speech = SpeechRecognitionAuthorization::denied; }, "en", false},
        {"no locale for the language", [](auto &) {}, "auto", true},
        {"24-bit microphone",
         [](auto &t) {
             t.microphone->description.bitsPerChannel = 24;
             t.microphone->description.formatFlags = 12;
             t.microphone->description.bytesPerFrame = 3;
         },
         "en", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        engines = std::make_shared<FakeSpeechEngineFactory>();
        permissions = std::make_shared<FakePermissions>();
        permissions->speech = SpeechRecognitionAuthorization::authorized;
        speech = std::make_shared<FakeSystemSpeech>();
        microphone = std::make_shared<FakeMicrophoneCapture>();
        c.script(*this);
        makeServiceOnFakes();
        FakeSpeechEngine &currentEngine = *engines->engine;
        start(AudioCaptureMode::micOnly, c.language);
        EXPECT_EQ(service->micBackend(), Backend::hushengine);
        EXPECT_EQ(currentEngine.recorder().starts, 1);
        EXPECT_TRUE(service->hasTranscriptionTask());
        EXPECT_EQ(!speech->calls().isEmpty(), c.analyzerAsked);
        EXPECT_FALSE(microphone->isRunning());
        EXPECT_FALSE(microphone->calls().contains("createIOProc 7"));
        {
            std::lock_guard lock(mutex);
            EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
        }
        service->stopStreaming();
        service.reset();
    }
}

// On Linux the system has no analyzer: the transcriber refuses to start with its first error, and
// the service never asks for speech permission and records with the engine.
TEST_F(TranscriptionServiceMicBackendTest, LinuxHasNoAnalyzerAndUsesTheEngine)
{
    auto linux = std::make_shared<LinuxSystemSpeech>();
    auto transcriber = AppleSpeechMicTranscriber::make({linux, microphone, SoxrAudioConverter::factory()},
                                                       std::nullopt, "en", {});
    expectThrowsError([&] { transcriber->start(); }, 1, "Apple Speech transcription is not available on this Mac.");
    EXPECT_TRUE(microphone->calls().isEmpty());

    permissions->speech = SpeechRecognitionAuthorization::notDetermined;
    makeService(linux, makeLinuxMicSpeechTranscriberFactory(linux));
    start(AudioCaptureMode::both);
    EXPECT_EQ(permissions->speechRequests, 0);
    EXPECT_EQ(service->micBackend(), Backend::hushengine);
    EXPECT_EQ(engine.recorder().starts, 1);
}
