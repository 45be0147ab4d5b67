/*
 * Tests for the microphone transcriber built on the platform's speech framework, driven through
 * fake speech and microphone services and real soxr converters. A test builds the transcriber from
 * the fixture's fakes and starts it. It then pushes microphone cycles through the fake capture and
 * results through the fake speech module, and checks the three callbacks, the fakes' call logs,
 * the capture state and the log. Callbacks and log lines may come from other threads, so both
 * collectors lock, and tests wait with processEventsUntil or a thread-pool join before reading
 * them.
 */
#include "Platform/Soxr/SoxrAudioConverter.h"
#include "Services/SystemSpeech/AppleSpeechMicTranscriber.h"
#include "Services/SystemSpeech/AppleSpeechMicTranscriberError.h"
#include "support/EventLoop.h"
#include "support/ExpectTranscriberError.h"
#include "support/FakeMicrophoneCapture.h"
#include "support/FakeSystemSpeech.h"

#include <QMutex>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace {

// One callback call: the text passed on and its confidence.
struct Emission
{
    QString text;
    double confidence;
};

// Everything the transcriber passed to its three callbacks, from whichever thread.
class Received
{
public:
    // Each callback appends under the shared mutex, because the transcriber may call them from its
    // own threads. The callbacks hold `this`, so this object must outlive the transcriber.
    MicSpeechTranscribing::Callbacks callbacks()
    {
        return {[this](const QString &t, double c) { add(m_partials, t, c); },
                [this](const QString &t, double c) { add(m_finals, t, c); },
                [this](const QString &m) {
                    QMutexLocker lock(&m_mutex);
                    m_errors << m;
                }};
    }
    // These return copies taken under the lock, so a reader never sees a list while a callback is
    // appending to it.
    std::vector<Emission> partials() const { return copy(m_partials); }
    std::vector<Emission> finals() const { return copy(m_finals); }
    QStringList errors() const
    {
        QMutexLocker lock(&m_mutex);
        return m_errors;
    }
    QStringList finalTexts() const
    {
        QStringList texts;
        for (const Emission &e : finals())
            texts << e.text;
        return texts;
    }
    QStringList partialTexts() const
    {
        QStringList texts;
        for (const Emission &e : partials())
            texts << e.text;
        return texts;
    }

private:
    void add(std::vector<Emission> &list, const QString &t, double c)
    {
        QMutexLocker lock(&m_mutex);
        list.push_back({t, c});
    }
    std::vector<Emission> copy(const std::vector<Emission> &list) const
    {
        QMutexLocker lock(&m_mutex);
        return list;
    }
    mutable QMutex m_mutex;
    std::vector<Emission> m_partials;
    std::vector<Emission> m_finals;
    QStringList m_errors;
};

// Collects the transcriber's log lines while a test runs.
class LogLines
{
public:
    LogLines()
    {
        s_lines = &m_lines;
        // The handler is a plain function pointer and cannot capture, so it reaches this object's
        // list through the static pointer, and only one LogLines may be alive at a time. Messages
        // from other categories are dropped rather than passed to the previous handler.
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &msg) {
            if (QByteArray(context.category) == "com.pallwyn.app.AppleSpeechMicTranscriber") {
                QMutexLocker lock(&s_mutex);
                *s_lines << msg;
            }
        });
    }
    ~LogLines()
    {
        // The old handler is restored before the pointer is cleared. Taking the lock means a
        // handler call already running finishes before s_lines becomes null.
        qInstallMessageHandler(m_previous);
        QMutexLocker lock(&s_mutex);
        s_lines = nullptr;
    }
    QStringList lines() const
    {
        QMutexLocker lock(&s_mutex);
        return m_lines;
    }

private:
    static inline QMutex s_mutex;
    static inline QStringList *s_lines = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous;
};

std::vector<float> tone(size_t frames, float level = 0.25f)
{
    std::vector<float> samples(frames);
    for (size_t i = 0; i < frames; ++i)
        samples[i] = (i / 20) % 2 ? level : -level;
    return samples;
}

class AppleSpeechMicTranscriberTest : public ::testing::Test
{
protected:
    std::shared_ptr<AppleSpeechMicTranscriber> make(const QString &language = "en",
                                                    std::optional<uint32_t> device = std::nullopt)
    {
        // With no device given, the transcriber asks the microphone for its default input device,
        // as the start-order test shows.
        AppleSpeechMicTranscriber::Dependencies dependencies{speech, mic, converters};
        return AppleSpeechMicTranscriber::make(dependencies, device, language, received.callbacks());
    }

    std::shared_ptr<AppleSpeechMicTranscriber> started(const QString &language = "en")
    {
        auto transcriber = make(language);
        transcriber->start();
        // The analyzer may not be running yet when start returns, so the event loop is pumped
        // until it is.
        EXPECT_TRUE(processEventsUntil([&] { return speech->analyzer()->isRunning(); }));
        return transcriber;
    }

    FakeSpeechTranscriber &results() { return *speech->transcriber(); }

    // Delivers a distinct final and waits for it: every result delivered earlier has been handled.
    void settleResults()
    {
        const QString marker = QStringLiteral("marker %1").arg(++m_markers);
        // The start time 1000 + n keeps the marker's emission key apart from every final a test
        // delivers, so it is never dropped as a repeat.
        results().deliverText(marker, true, 1000 + m_markers, 1);
        ASSERT_TRUE(processEventsUntil([&] { return received.finalTexts().contains(marker); }));
    }

    void deliverCycles(int count, size_t frames = 480)
    {
        const std::vector<float> samples = tone(frames);
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(mic->deliver({AudioBuffer{samples.data(), uint32_t(samples.size() * sizeof(float))}}));
        mic->drain();
    }

    std::shared_ptr<FakeSystemSpeech> speech = std::make_shared<FakeSystemSpeech>();
    std::shared_ptr<FakeMicrophoneCapture> mic = std::make_shared<FakeMicrophoneCapture>();
    // Real soxr converters by default. A test may replace the factory before calling make.
    AudioConverterFactory converters = SoxrAudioConverter::factory();
    Received received;
    int m_markers = 0;
};

} // namespace

TEST(AppleSpeechMicTranscriberError, TwelveCodesCarryTheirTexts)
{
    using E = AppleSpeechMicTranscriberError;
    const std::vector<std::pair<Error, QString>> cases{
        {E::make(E::notAvailable), "Apple Speech transcription is not available on this Mac."},
        {E::make(E::unsupportedLanguage, "xx"), "Apple Speech does not support language xx."},
        {E::make(E::assetsUnavailable, "en_US"), "Speech assets are unavailable for locale en_US."},
        {E::make(E::invalidStreamFormat), "Selected microphone device exposes an invalid stream format."},
        {E::make(E::sourceFormatFailed), "Failed to create microphone source format."},
        {E::make(E::resamplerFailed), "Failed to create microphone resampler."},
        {E::make(E::analyzerConverterFailed), "Failed to create SpeechAnalyzer converter."},
        {E::unsupportedFormat(24, 12), "Unsupported microphone stream format (24-bit, flags 12)."},
        {E::make(E::pcmBufferAllocationFailed), "Failed to allocate microphone PCM buffer."},
        {E::make(E::pcmBufferNoChannelData), "Microphone PCM buffer has no channel data."},
        {E::make(E::convertedBufferAllocationFailed), "Failed to allocate converted audio buffer."},
        {E::make(E::conversionFailed), "Apple Speech audio conversion failed."},
    };
    // The codes run from 1 to 12 in the order listed, all in one domain, and the texts include the
    // arguments given to make or unsupportedFormat.
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i].first.domain(), "AppleSpeechMicTranscriber");
        EXPECT_EQ(cases[i].first.code(), int(i + 1));
        EXPECT_EQ(cases[i].first.localizedDescription(), cases[i].second);
    }
}

TEST(AppleSpeechMicTranscriberSnippet, ConfidenceIsCharacterWeightedMeanOfRuns)
{
    using T = AppleSpeechMicTranscriber;
    // Worked example: a run with no confidence counts at 0.8, so (5 × 0.9 + 1 × 0.8 + 5 × 0.5) /
    // 11 = 7.8 / 11.
    const T::Snippet mixed = T::extractSnippet({{"hello", 0.9}, {" ", std::nullopt}, {"world", 0.5}});
    EXPECT_EQ(mixed.text, "hello world");
    EXPECT_NEAR(mixed.confidence, 7.8 / 11, 1e-12);

    // The text is trimmed, and with no confidences at all the mean is the 0.8 default.
    const T::Snippet plain = T::extractSnippet({{"  no attributes\n", std::nullopt}});
    EXPECT_EQ(plain.text, "no attributes");
    EXPECT_DOUBLE_EQ(plain.confidence, 0.8);

    EXPECT_DOUBLE_EQ(T::extractSnippet({}).confidence, 0.8);
    // An empty run adds no characters and so no weight, which leaves only "ab" at 0.4.
    EXPECT_DOUBLE_EQ(T::extractSnippet({{"", 0.1}, {"ab", 0.4}}).confidence, 0.4);
    // Characters are user-perceived: an accented letter written with a combining mark counts once.
    EXPECT_NEAR(T::extractSnippet({{QString::fromUtf8("e\u0301"), 0.2}, {"x", 0.6}}).confidence, 0.4, 1e-12);
}

TEST(AppleSpeechMicTranscriberSnippet, FinalKeyRoundsHalvesAwayFromZeroAndNeverFails)
{
    using T = AppleSpeechMicTranscriber;
    // The key holds the start and start-plus-duration in rounded milliseconds. 1.0005 s is 1000.5
    // ms and rounds to 1001, 1.5005 s rounds to 1501, and −2.5 ms rounds to −3.
    const T::FinalEmissionKey key = T::finalEmissionKey({1.0005, 0.5}, "a");
    EXPECT_EQ(key.startMillis, 1001);
    EXPECT_EQ(key.endMillis, 1501);
    EXPECT_EQ(T::finalEmissionKey({-0.0025, 0}, "a").startMillis, -3);
    // A NaN start gives keys that compare equal whatever the duration, and nothing is thrown. The
    // text is part of the key.
    EXPECT_EQ(T::finalEmissionKey({std::nan(""), 1}, "a"), T::finalEmissionKey({std::nan(""), 2}, "a"));
    EXPECT_NE(T::finalEmissionKey({1, 1}, "a"), T::finalEmissionKey({1, 1}, "b"));
}

TEST_F(AppleSpeechMicTranscriberTest, StartPreparesAnalyzerAndCaptureInOrder)
{
    LogLines log;
    auto transcriber = started();
    // The speech steps in the order the fake records them: locale lookup, module, asset
    // reservation and status, format choice, then the analyzer. Device 7 is the fake microphone's
    // default.
    EXPECT_EQ(speech->calls(), QStringList({"supportedLocale en", "makeTranscriber en_US", "reserve en_US", "status",
                                            "bestAvailableAudioFormat", "makeAnalyzer"}));
    EXPECT_EQ(mic->calls(), QStringList({"defaultInputDevice", "inputStreamDescription 7", "createIOProc 7",
                                         "startDevice 7"}));
    ASSERT_TRUE(speech->analyzer()->preparedFormat());
    EXPECT_TRUE(formatsEqual(*speech->analyzer()->preparedFormat(), captureFormat()));

    const auto state = transcriber->captureState();
    EXPECT_EQ(state.deviceID, 7u);
    EXPECT_TRUE(state.hasIOProc);
    ASSERT_TRUE(state.sourceFormat);
    EXPECT_TRUE(formatsEqual(*state.sourceFormat, PcmFormat::monoFloat(48000)));
    EXPECT_TRUE(state.hasResampler);
    // The analyzer's best format equals the capture format here, so only the 48 kHz to 16 kHz
    // resampler is made.
    EXPECT_FALSE(state.hasAnalysisConverter);
    EXPECT_TRUE(log.lines().contains("Started Apple Speech mic transcription (locale: en_US, sampleRate: 16000)"));
}

TEST_F(AppleSpeechMicTranscriberTest, ChosenDeviceIsUsedWithoutAskingForTheDefault)
{
    auto transcriber = make("en", 3);
    transcriber->start();
    // A given device skips the default-device query, so the stream description is the first
    // microphone call.
    EXPECT_EQ(mic->calls().first(), "inputStreamDescription 3");
    EXPECT_EQ(transcriber->captureState().deviceID, 3u);
}

TEST_F(AppleSpeechMicTranscriberTest, AssetsAreInstalledWhenOnlySupportedAndAlreadyReservedGoesOn)
{
    LogLines log;
    speech->assetStatus = SystemSpeech::AssetStatus::downloading;
    speech->reserveAnswer = false;
    auto transcriber = started();
    // A downloading status leads to exactly one installation. A reservation that answers false is
    // only logged, and start goes on.
    EXPECT_EQ(speech->installations, 1);
    EXPECT_TRUE(log.lines().contains("Speech locale en_US was already reserved"));
}

// Every way start can fail, with the error it throws and what it must not have touched.
TEST_F(AppleSpeechMicTranscriberTest, StartFailuresThrowTheirErrors)
{
    const QString status = MicrophoneCapture::statusErrorDomain();
    const QString domain = AppleSpeechMicTranscriberError::domain();
    // Each case has a script that puts the fakes into a failing state, the language to start with,
    // and the expected error domain, code and text. It also records whether an IO proc was
    // created.
    struct Case
    {
        const char *name;
        std::function<void(FakeSystemSpeech &, FakeMicrophoneCapture &, AudioConverterFactory &)> script;
        QString language;
        QString errorDomain;
        int code;
        QString text;
        bool ioProcMade;
        bool released; // the reservation was stored and is given back when the object goes
    };
    // Builds a converter factory that refuses only float conversions into the given rate from a
    // different rate. The resampler therefore fails while every other converter is still made.
    const auto noConverterTo = [](double rate) {
        return [rate](FakeSystemSpeech &, FakeMicrophoneCapture &, AudioConverterFactory &f) {
            f = [rate](const PcmFormat &from, const PcmFormat &to) {
                return to.sampleRate == rate && to.commonFormat == PcmCommonFormat::float32 && from.sampleRate != rate
                           ? nullptr
                           : SoxrAudioConverter::make(from, to);
            };
        };
    };
    PcmFormat int16 = captureFormat();
    int16.commonFormat = PcmCommonFormat::int16;
    // The first six cases fail before a reservation is stored and release nothing, and every later
    // case must return en_US. The default-device cases use the microphone status domain with the
    // server's status as the code, which is 0 when the device id itself is 0.
    const std::vector<Case> cases{
        {"unavailable", [](auto &s, auto &, auto &) { s.available = false; }, "en", domain, 1,
         "Apple Speech transcription is not available on this Mac.", false, false},
        {"no locale", [](auto &, auto &, auto &) {}, "xx", domain, 2, "Apple Speech does not support language xx.",
         false, false},
        {"assets unsupported", [](auto &s, auto &, auto &) { s.assetStatus = SystemSpeech::AssetStatus::unsupported; },
         "en", domain, 3, "Speech assets are unavailable for locale en_US.", false, false},
        {"reservation fails", [](auto &s, auto &, auto &) { s.reserveError = Error("Assets", 5, "no room"); }, "en",
         "Assets", 5, "no room", false, false},
        {"installation fails",
         [](auto &s, auto &, auto &) {
             s.assetStatus = SystemSpeech::AssetStatus::supported;
             s.installationError = Error("Assets", 6, "download failed");
         },
         "en", "Assets", 6, "download failed", false, false},
        {"preparation fails",
         [](auto &s, auto &, auto &) { s.nextAnalyzer->prepareError = Error("Analyzer", 2, "cannot prepare"); }, "en",
         "Analyzer", 2, "cannot prepare", false, false},
        {"no channels", [](auto &, auto &m, auto &) { m.description.channelsPerFrame = 0; }, "en", domain, 4,
         "Selected microphone device exposes an invalid stream format.", false, true},
        {"no sample rate", [](auto &, auto &m, auto &) { m.description.sampleRate = 0; }, "en", domain, 4,
         "Selected microphone device exposes an invalid stream format.", false, true},
        {"packed 24-bit", [](auto &, auto &m, auto &) {
             m.description.bitsPerChannel = 24;
             m.description.formatFlags = 12;
             m.description.bytesPerFrame = 3;
         },
         "en", domain, 8, "Unsupported microphone stream format (24-bit, flags 12).", false, true},
        {"packed 64-bit float", [](auto &, auto &m, auto &) {
             m.description.bitsPerChannel = 64;
             m.description.formatFlags = 9;
             m.description.bytesPerFrame = 8;
         },
         "en", domain, 8, "Unsupported microphone stream format (64-bit, flags 9).", false, true},
        {"no resampler", noConverterTo(16000), "en", domain, 6, "Failed to create microphone resampler.", false, true},
        {"no analyzer converter",
         [int16](auto &s, auto &, auto &f) {
             // An analyzer that wants int16, paired with a factory that refuses any int16 target,
             // makes the analysis converter fail and nothing else.
             s.bestFormat = int16;
             f = [](const PcmFormat &from, const PcmFormat &to) {
                 return to.commonFormat == PcmCommonFormat::int16 ? nullptr : SoxrAudioConverter::make(from, to);
             };
         },
         "en", domain, 7, "Failed to create SpeechAnalyzer converter.", false, true},
        {"no default device", [](auto &, auto &m, auto &) { m.defaultDevice = 0; }, "en", status, 0,
         "Failed to resolve the default microphone device.", false, true},
        {"default device query fails", [](auto &, auto &m, auto &) { m.defaultDeviceStatus = 5; }, "en", status, 5,
         "Failed to resolve the default microphone device.", false, true},
        {"stream format query fails", [](auto &, auto &m, auto &) { m.descriptionStatus = 11; }, "en", status, 11,
         "Failed to read microphone stream format for device 7.", false, true},
        {"IO proc creation fails", [](auto &, auto &m, auto &) { m.createStatus = 3; }, "en", status, 3,
         "Failed to create microphone IO proc (3).", false, true},
        {"device start fails", [](auto &, auto &m, auto &) { m.startStatus = 9; }, "en", status, 9,
         "Failed to start microphone capture (9).", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh fakes and a fresh factory for each case, because the scripts change them and make
        // reads the fixture's members.
        speech = std::make_shared<FakeSystemSpeech>();
        mic = std::make_shared<FakeMicrophoneCapture>();
        converters = SoxrAudioConverter::factory();
        c.script(*speech, *mic, converters);
        {
            // The inner scope ends the transcriber's life, so the checks below see the failed
            // start's cleanup together with whatever destruction does.
            auto transcriber = make(c.language);
            expectThrowsError([&] { transcriber->start(); }, c.code, c.text, c.errorDomain);
            EXPECT_FALSE(transcriber->captureState().hasIOProc);
        }
        // An IO procedure that was made is destroyed again; format faults stop before one is made.
        EXPECT_EQ(mic->calls().contains("destroyIOProc 7"), c.ioProcMade);
        EXPECT_FALSE(mic->isRunning());
        // Codes 4 and 8 are stream-format faults, found before an IO proc is created.
        const bool formatFault = c.errorDomain == domain && (c.code == 4 || c.code == 8);
        EXPECT_TRUE(!formatFault || !mic->calls().contains("createIOProc 7"));
        // Unavailability is found before any call to either fake.
        if (c.errorDomain == domain && c.code == 1) {
            EXPECT_TRUE(speech->calls().isEmpty() && mic->calls().isEmpty());
        }
        if (c.errorDomain == domain && c.code == 2) {
            EXPECT_FALSE(speech->calls().contains("reserve en_US"));
        }
        // The reservation is given back on the thread pool, so the test waits for it.
        if (c.released) {
            EXPECT_TRUE(processEventsUntil([&] { return speech->released() == QStringList{"en_US"}; }));
        } else {
            EXPECT_TRUE(speech->released().isEmpty());
        }
    }
}

TEST_F(AppleSpeechMicTranscriberTest, RepeatedFinalsPassOnlyWhenTheirTimesDiffer)
{
    auto transcriber = started();
    results().deliver({{"hello", 0.9}, {" ", std::nullopt}, {"world", 0.5}}, true, 1.0, 2.0);
    // 1.0004 s is 1000.4 ms and rounds to 1000, as the first final does, so its key equals the
    // last key passed on.
    results().deliverText("hello world", true, 1.0004, 2.0); // same milliseconds: dropped
    results().deliverText("hello world", true, 5.0, 1.0);    // other range: passed on
    results().deliverText("other", true, 6.0, 1.0);
    // Only the last passed key is compared, so a key seen two finals ago passes again.
    results().deliverText("hello world", true, 1.0, 2.0); // repeats a key that is no longer the last
    settleResults();
    const std::vector<Emission> finals = received.finals();
    ASSERT_EQ(received.finalTexts(),
              QStringList({"hello world", "hello world", "other", "hello world", "marker 1"}));
    EXPECT_NEAR(finals[0].confidence, 7.8 / 11, 1e-12);
    // Text delivered without runs has no confidences and gets the 0.8 default.
    EXPECT_DOUBLE_EQ(finals[1].confidence, 0.8);
}

TEST_F(AppleSpeechMicTranscriberTest, UnconfirmedTextIsPassedOnceAndClearedByFinals)
{
    auto transcriber = started();
    results().deliverText("hello", false);
    results().deliverText("hello", false);   // the same again: dropped
    // The clearing is an empty partial with confidence 0.35, as checked below.
    results().deliverText(" \n", true, 2, 1); // blank final: clears the showing partial only
    results().deliverText("hello", false);   // after the clearing, passed on again
    results().deliverText("", false);        // empty unconfirmed: clears
    results().deliverText("", false);        // nothing showing: no call
    settleResults();
    EXPECT_EQ(received.partialTexts(), QStringList({"hello", "", "hello", ""}));
    EXPECT_DOUBLE_EQ(received.partials()[1].confidence, 0.35);
    EXPECT_EQ(received.finalTexts(), QStringList({"marker 1"}));
}

TEST_F(AppleSpeechMicTranscriberTest, ShortVolatileRangeClearsEveryTime)
{
    auto transcriber = started();
    auto analyzer = speech->analyzer();
    // Ranges of 0 and 0.001 clear each time, even with nothing showing, and the checks run without
    // waiting, so the clearing reaches the callback before reportVolatileRange returns.
    analyzer->reportVolatileRange(1, 0);
    analyzer->reportVolatileRange(1, 0.001);
    analyzer->reportVolatileRange(1, 0.5);          // still speaking: nothing
    analyzer->reportVolatileRange(1, std::nan("")); // invalid time: never clears
    EXPECT_EQ(received.partialTexts(), QStringList({"", ""}));
    EXPECT_DOUBLE_EQ(received.partials()[0].confidence, 0.35);

    // The clearing forgets the text shown, so the same unconfirmed text comes through again.
    results().deliverText("again", false);
    // Text results come through the reader thread, so this one is waited for.
    EXPECT_TRUE(processEventsUntil([&] { return received.partialTexts().size() == 3; }));
    analyzer->reportVolatileRange(2, 0);
    results().deliverText("again", false);
    EXPECT_TRUE(processEventsUntil([&] { return received.partialTexts().size() == 5; }));
}

TEST_F(AppleSpeechMicTranscriberTest, StopTwiceTearsDownOnce)
{
    auto transcriber = started();
    auto analyzer = speech->analyzer();
    transcriber->stop();
    transcriber->stop();
    // Stop clears the partial once. The second stop adds no clearing, no second device stop and no
    // second IO proc destruction.
    EXPECT_EQ(received.partialTexts(), QStringList({""}));
    EXPECT_EQ(mic->calls().count("stopDevice 7"), 1);
    EXPECT_EQ(mic->calls().count("destroyIOProc 7"), 1);
    // The analyzer cancel and the reservation release run on the global thread pool, so both are
    // waited for.
    EXPECT_TRUE(processEventsUntil([&] { return analyzer->cancelCount() == 1 && !analyzer->isRunning(); }));
    EXPECT_TRUE(processEventsUntil([&] { return speech->released() == QStringList{"en_US"}; }));
    const auto state = transcriber->captureState();
    EXPECT_FALSE(state.hasIOProc);
    EXPECT_FALSE(state.sourceFormat);
    // Stop also drops the source format and every retained buffer.
    EXPECT_EQ(state.retainedBufferCount, 0u);

    transcriber.reset(); // destruction stops again: still nothing more
    EXPECT_EQ(received.partialTexts(), QStringList({""}));
    // The cancel and the release run on the application's pool: once it has run everything it was
    // given, a second stop's would have run too.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
    EXPECT_EQ(analyzer->cancelCount(), 1);
    EXPECT_EQ(speech->released().size(), 1);
}

// The microphone refusing to stop or to let go of its IO procedure is logged with the server's
// status; stop still tries both and throws nothing.
TEST_F(AppleSpeechMicTranscriberTest, TearDownFailuresAreLoggedWithTheirStatus)
{
    LogLines log;
    auto transcriber = started();
    mic->stopStatus = 5;
    mic->destroyStatus = 6;
    // Non-zero statuses from both teardown calls are logged and swallowed, and the destroy is
    // still tried after the stop has failed.
    EXPECT_NO_THROW(transcriber->stop());
    EXPECT_EQ(mic->calls().count("destroyIOProc 7"), 1);
    EXPECT_TRUE(log.lines().contains("AudioDeviceStop failed for microphone device 7: 5"));
    EXPECT_TRUE(log.lines().contains("AudioDeviceDestroyIOProcID failed for microphone device 7: 6"));
}

// Destruction waits for the transcriber's own threads: by the time it returns the analyzer has
// stopped reading, and a result delivered afterwards is read by no one.
TEST_F(AppleSpeechMicTranscriberTest, DestructionEndsItsThreadsBeforeReturning)
{
    auto transcriber = started();
    const auto analyzer = speech->analyzer();
    const auto module = speech->transcriber();
    transcriber.reset();
    EXPECT_FALSE(analyzer->isRunning());
    // The thread that read the results held on to their sequence while it ran; now nobody but the
    // module does (and this copy), so a result delivered now stays where it is.
    const std::shared_ptr<SpeechResultSequence> results = module->results();
    // The two owners are the fake module and this copy, which shows the reader thread has let go
    // of the sequence.
    EXPECT_EQ(results.use_count(), 2);
    module->deliverText("late", true);
    // With no reader, the late final stays queued and never reaches the callbacks.
    EXPECT_EQ(results->queuedCount(), 1u);
    EXPECT_TRUE(received.finals().empty());
}

TEST_F(AppleSpeechMicTranscriberTest, NothingArrivesAfterStop)
{
    LogLines log;
    auto failing = [](const PcmFormat &, const PcmFormat &) -> std::unique_ptr<AudioConverter> {
        struct Failing : AudioConverter
        {
            Status convert(const PcmBuffer &, PcmBuffer &) override { return Status::error; }
        };
        return std::make_unique<Failing>();
    };
    // Every conversion fails, so any cycle handled after stop would show up as an error or a log
    // line.
    converters = failing;
    auto transcriber = started();
    auto analyzer = speech->analyzer();
    auto module = speech->transcriber();
    const QStringList linesBefore = log.lines();
    transcriber->stop();

    module->deliverText("late", false);
    module->deliverText("late final", true);
    module->finish(std::make_exception_ptr(Error("Speech", 1, "stream broke")));
    analyzer->failAnalysis(Error("Speech", 2, "analysis broke"));
    // The stopped fake refuses the buffer, so no cycle can run.
    EXPECT_FALSE(mic->deliver({AudioBuffer{tone(480).data(), 480 * 4}})); // the device is stopped: refused
    // Destruction joins the threads that read the results and the analysis: whatever they would
    // still pass on after the stop has been passed on once it returns.
    transcriber.reset();

    // Only the clearing done by stop itself reached the callbacks. The late results, the stream
    // end, the analysis failure and the cycle left no trace, not even a log line.
    EXPECT_EQ(received.partialTexts(), QStringList({""}));
    EXPECT_TRUE(received.finals().empty());
    EXPECT_TRUE(received.errors().isEmpty());
    EXPECT_EQ(log.lines(), linesBefore);
}

TEST_F(AppleSpeechMicTranscriberTest, ErrorsAfterStartReachOnErrorWithTheirPrefix)
{
    LogLines log;
    {
        auto transcriber = started();
        speech->analyzer()->failAnalysis(Error("Speech", 2, "analysis broke"));
        ASSERT_TRUE(processEventsUntil([&] { return received.errors().size() == 1; }));
        // Analyzer failures are prefixed and also logged, and result-stream failures get their own
        // prefix.
        EXPECT_EQ(received.errors().first(), "Apple Speech analyzer failed: analysis broke");
        EXPECT_TRUE(log.lines().contains("Apple Speech analyzer failed: analysis broke"));

        speech->transcriber()->finish(std::make_exception_ptr(Error("Speech", 1, "stream broke")));
        ASSERT_TRUE(processEventsUntil([&] { return received.errors().size() == 2; }));
        EXPECT_EQ(received.errors().last(), "Apple Speech result stream failed: stream broke");
    }

}

// A conversion that fails reports on every cycle and the capture goes on.
TEST_F(AppleSpeechMicTranscriberTest, CycleErrorsAreReportedAndCaptureGoesOn)
{
    converters = [](const PcmFormat &, const PcmFormat &) -> std::unique_ptr<AudioConverter> {
        struct Failing : AudioConverter
        {
            Status convert(const PcmBuffer &, PcmBuffer &) override { return Status::error; }
        };
        return std::make_unique<Failing>();
    };
    auto transcriber = started();
    deliverCycles(2);
    // Each failing cycle is reported as the capture prefix followed by the converter's error text,
    // and the device keeps running.
    EXPECT_EQ(received.errors(), QStringList({"Apple Speech mic capture failed: Apple Speech audio conversion failed.",
                                              "Apple Speech mic capture failed: Apple Speech audio conversion failed."}));
    EXPECT_TRUE(mic->isRunning());
}

// A 48 kHz device: each 480-frame cycle is resampled to 16 kHz and handed to the analyzer.
TEST_F(AppleSpeechMicTranscriberTest, CyclesReachTheAnalyzerResampled)
{
    auto transcriber = started();
    auto analyzer = speech->analyzer();
    // One cycle at a time, each waited for, so that the analyzer never lags and drops inputs.
    size_t pushed = 0;
    std::shared_ptr<const PcmBuffer> newest;
    for (int i = 0; i < 100; ++i) {
        deliverCycles(1);
        const auto state = transcriber->captureState();
        // A cycle the resampler holds back makes no new buffer, so a push is counted only when the
        // newest retained buffer changes.
        if (state.newestRetainedBuffer != newest) {
            newest = state.newestRetainedBuffer;
            ++pushed;
        }
        ASSERT_TRUE(processEventsUntil([&] { return analyzer->inputCount() == pushed; }));
    }
    // One second at 48 kHz: a little under 16000 frames at 16 kHz (the filter's delay holds some back).
    EXPECT_GT(analyzer->inputFrames(), 15000u);
    EXPECT_LE(analyzer->inputFrames(), 16000u);
    ASSERT_TRUE(newest);
    EXPECT_TRUE(formatsEqual(newest->format(), captureFormat()));
}

// After the 97th buffer handed over, the newest 96 stay referenced.
TEST_F(AppleSpeechMicTranscriberTest, NewestNinetySixBuffersAreRetained)
{
    mic->description = FakeMicrophoneCapture::floatDescription(16000, 1);
    auto transcriber = started();
    // At 16 kHz mono float each 160-frame cycle becomes one buffer, so 96 cycles fill the
    // retention and the 97th drops the oldest.
    deliverCycles(96, 160);
    EXPECT_EQ(transcriber->captureState().retainedBufferCount, 96u);
    deliverCycles(1, 160);
    EXPECT_EQ(transcriber->captureState().retainedBufferCount, 96u);
}

// A lagging analyzer loses the oldest inputs: its stream keeps the newest 64.
TEST(AnalyzerInputStream, KeepsNewestSixtyFourWhenTheConsumerLags)
{
    // With a capacity of 64 and no consumer, yielding 70 inputs drops the six oldest, buffers 0 to
    // 5.
    AnalyzerInputStream stream(64);
    std::vector<PcmBufferPtr> buffers;
    for (int i = 0; i < 70; ++i) {
        buffers.push_back(PcmBuffer::make(captureFormat(), 1));
        stream.yield(AnalyzerInput{buffers.back()});
    }
    // Once finish is called, next returns nothing when the queue is empty, which ends the loop.
    stream.finish();
    std::vector<std::shared_ptr<const PcmBuffer>> received;
    while (auto input = stream.next(std::stop_token()))
        received.push_back(input->buffer);
    ASSERT_EQ(received.size(), 64u);
    EXPECT_EQ(received.front(), buffers[6]);
    EXPECT_EQ(received.back(), buffers[69]);
    stream.yield(AnalyzerInput{buffers.front()}); // finished: ignored
    EXPECT_EQ(stream.queuedCount(), 0u);
}

// At 16 kHz no resampler exists whatever the channels or sample kind; an analyzer that wants
// another format gets it through the analysis converter.
TEST_F(AppleSpeechMicTranscriberTest, ConvertersExistOnlyWhereFormatsDiffer)
{
    mic->description = FakeMicrophoneCapture::int16Description(16000, 2);
    PcmFormat int16 = captureFormat();
    int16.commonFormat = PcmCommonFormat::int16;
    speech->bestFormat = int16;
    auto transcriber = started();
    auto state = transcriber->captureState();
    EXPECT_FALSE(state.hasResampler);
    EXPECT_TRUE(state.hasAnalysisConverter);
    ASSERT_TRUE(state.targetFormat);
    EXPECT_TRUE(formatsEqual(*state.targetFormat, int16));

    // 320 samples are 160 stereo frames, 640 bytes: one 10 ms cycle at 16 kHz.
    const std::vector<int16_t> stereo(320, 16384);
    for (int i = 0; i < 10; ++i)
        mic->deliver({AudioBuffer{stereo.data(), uint32_t(stereo.size() * 2)}});
    mic->drain();
    state = transcriber->captureState();
    ASSERT_TRUE(state.newestRetainedBuffer);
    // The retained buffer has the analyzer's int16 format, so buffers are retained after the
    // analysis conversion.
    EXPECT_TRUE(formatsEqual(state.newestRetainedBuffer->format(), int16));
}

TEST_F(AppleSpeechMicTranscriberTest, SixteenKilohertzBufferReachesTheAnalyzerUnchanged)
{
    mic->description = FakeMicrophoneCapture::floatDescription(16000, 1);
    auto transcriber = started();
    EXPECT_FALSE(transcriber->captureState().hasResampler);
    EXPECT_FALSE(transcriber->captureState().hasAnalysisConverter);
    const std::vector<float> samples = tone(160);
    mic->deliver({AudioBuffer{samples.data(), 160 * 4}});
    mic->drain();
    ASSERT_TRUE(processEventsUntil([&] { return speech->analyzer()->inputCount() == 1; }));
    // No converter sits in the path, so the analyzer receives exactly the samples delivered.
    EXPECT_EQ(speech->analyzer()->receivedSamples(), samples);
}

TEST_F(AppleSpeechMicTranscriberTest, FactoryMakesATranscriberThatStartsNothing)
{
    // The factory only binds the dependencies. Calling it makes a transcriber without touching
    // either fake, and the work begins at start.
    const MicSpeechTranscriberFactory factory = AppleSpeechMicTranscriber::factory({speech, mic, converters});
    auto transcriber = factory(std::nullopt, "en", received.callbacks());
    ASSERT_TRUE(transcriber);
    EXPECT_TRUE(speech->calls().isEmpty());
    EXPECT_TRUE(mic->calls().isEmpty());
    transcriber->start();
    EXPECT_TRUE(mic->isRunning());
    transcriber->stop();
    EXPECT_FALSE(mic->isRunning());
}
