// pallwyn-bench-stream FILE.wav [--speed N] [--source mic|device] [--window-s N] [--reference TEXT]
//
// Plays a 16 kHz mono WAV file into the recorder layer (the speech engine's microphone recorder,
// or the system-audio capture) at real-time pace or N times faster, runs TranscriptionService with
// the pocketsphinx engine over it, and prints one JSON line per confirmed segment
//   {"text","confidence","source","audio_end_s","emitted_s"}
// (audio_end_s: where in the file the segment's last word ends; emitted_s: seconds since the file
// started playing, both in file time, so that they compare at any speed) and, last, one line
//   {"segments","words","latency_median_s","latency_p95_s","cpu_s","peak_rss_mb"}
// with latency = emitted_s - audio_end_s and cpu_s the process's CPU time while the file played.
// After the file, 5 seconds of silence follow so that the last words can settle.
//
// --window-s N (a long session): before the last line, one line per N seconds of file time
//   {"window_start_s","segments","latency_median_s","latency_p95_s","cpu_s","rss_mb"}
// with the segments whose audio ends in the window, the CPU time spent while the window played and
// the resident memory at its end. A remainder shorter than half a window joins the last window.
// --reference TEXT: a file holding what is said; the last line then also carries "wer", the word
// error rate of all confirmed text against it (words compared lower-cased, letters and digits).
#include "Platform/Linux/LinuxPermissions.h"
#include "Platform/Linux/LinuxSystemSpeech.h"
#include "Platform/MicRecorder.h"
#include "Platform/PocketSphinx/PocketSphinxEngine.h"
#include "Services/Audio/SystemAudioCapture.h"
#include "Services/Session/TranscriptionDedup.h"
#include "Services/Transcription/TranscriptionService.h"
#include "support/FakeAudioSystem.h"
#include "support/PulseDaemon.h"
#include "support/SpeechSamples.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <optional>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t blockSamples = 1600; // 0.1 s
constexpr double trailingSilenceSeconds = 5.0;

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double peakRssMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// (substitutions + deletions + insertions) / words of the reference, by edit distance over words.
double wordErrorRate(const std::vector<QString> &reference, const std::vector<QString> &heard)
{
    if (reference.empty())
        return heard.empty() ? 0 : 1;
    std::vector<size_t> previous(heard.size() + 1);
    std::vector<size_t> current(heard.size() + 1);
    for (size_t j = 0; j <= heard.size(); ++j)
        previous[j] = j;
    for (size_t i = 1; i <= reference.size(); ++i) {
        current[0] = i;
        for (size_t j = 1; j <= heard.size(); ++j)
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1,
                                   previous[j - 1] + (reference[i - 1] == heard[j - 1] ? 0 : 1)});
        std::swap(previous, current);
    }
    return double(previous[heard.size()]) / double(reference.size());
}

// Feeds samples block by block at `speed` times real time, calling push for each block, then
// `trailingSilenceSeconds` of silence. Runs on a thread of its own.
class Player
{
public:
    Player(std::vector<float> samples, double speed) : m_samples(std::move(samples)), m_speed(speed) {}
    ~Player() { stop(); }

    void start(std::function<void(const std::vector<float> &)> push)
    {
        stop();
        m_started = Clock::now();
        m_thread = std::jthread([this, push = std::move(push)](std::stop_token stop) {
            const size_t total = m_samples.size() + size_t(trailingSilenceSeconds * MicRecorder::sampleRate);
            for (size_t at = 0; at < total && !stop.stop_requested(); at += blockSamples) {
                std::vector<float> block(blockSamples, 0.0f);
                for (size_t i = 0; i < blockSamples && at + i < m_samples.size(); ++i)
                    block[i] = m_samples[at + i];
                // A block arrives once it has been played to its end, as a capture delivers it.
                std::this_thread::sleep_until(m_started + std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(double(at + blockSamples)
                                                                                / MicRecorder::sampleRate / m_speed)));
                push(block);
            }
            m_done = true;
        });
    }
    void stop()
    {
        if (m_thread.joinable()) {
            m_thread.request_stop();
            m_thread.join();
        }
    }
    bool done() const { return m_done; }
    // Seconds of file time since playing began.
    double fileSeconds() const
    {
        return std::chrono::duration<double>(Clock::now() - m_started).count() * m_speed;
    }

private:
    std::vector<float> m_samples;
    double m_speed;
    Clock::time_point m_started;
    std::atomic<bool> m_done{false};
    std::jthread m_thread;
};

// The engine's microphone recorder, fed by the player instead of a device.
class PlayedMicRecorder : public MicRecorder
{
public:
    explicit PlayedMicRecorder(Player &player) : m_player(player) {}
    ~PlayedMicRecorder() override { m_player.stop(); }
    void startRecordingLive(std::optional<uint32_t>, BufferCallback) override
    {
        resetBuffer();
        m_player.start([this](const std::vector<float> &block) { appendSamples(block.data(), block.size()); });
    }
    // A played file never goes away.
    void reopenRecordingLive() override {}
    void stopRecording() override { m_player.stop(); }

private:
    Player &m_player;
};

double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const double position = share * double(values.size() - 1);
    const auto below = size_t(position);
    const size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (position - double(below));
}

// One JSON object on one line, its keys in the order given (QJsonObject would sort them).
QByteArray jsonLine(std::initializer_list<std::pair<const char *, QJsonValue>> fields)
{
    QByteArray line = "{";
    for (const auto &[key, value] : fields) {
        if (line.size() > 1)
            line += ',';
        const QByteArray pair = QJsonDocument(QJsonArray{QString::fromLatin1(key), value}).toJson(QJsonDocument::Compact);
        const qsizetype comma = pair.indexOf("\",") + 1; // the key holds no quote or comma
        line += pair.mid(1, comma - 1) + ':' + pair.mid(comma + 1, pair.size() - comma - 2);
    }
    return line + '}';
}

// The figures of a long session, window by window of file time.
class SessionWindows
{
public:
    SessionWindows(double windowSeconds, double playedSeconds) : m_windowSeconds(windowSeconds)
    {
        // A remainder shorter than half a window joins the last one.
        const double whole = std::floor(playedSeconds / windowSeconds);
        const double remainder = playedSeconds - whole * windowSeconds;
        m_count = std::max<size_t>(size_t(whole) + (remainder >= windowSeconds / 2 ? 1 : 0), 1);
        m_latencies.resize(m_count);
    }

    // Called often while the file plays: closes the windows that file time has passed.
    void sample(double fileSeconds)
    {
        while (m_ends.size() + 1 < m_count && fileSeconds >= double(m_ends.size() + 1) * m_windowSeconds)
            m_ends.push_back({cpuSeconds(), residentMegabytes()});
    }
    void finish()
    {
        while (m_ends.size() < m_count)
            m_ends.push_back({cpuSeconds(), residentMegabytes()});
    }
    void start() { m_cpuAtStart = cpuSeconds(); }
    void addSegment(double audioEnd, double latency)
    {
        const size_t window = std::min(size_t(std::max(audioEnd, 0.0) / m_windowSeconds), m_count - 1);
        m_latencies[window].push_back(latency);
    }

    std::vector<QByteArray> lines() const
    {
        std::vector<QByteArray> result;
        double cpuBefore = m_cpuAtStart;
        for (size_t i = 0; i < m_ends.size(); ++i) {
            const std::vector<double> &latencies = m_latencies[i];
            result.push_back(jsonLine({{"window_start_s", double(i) * m_windowSeconds},
                                       {"segments", qint64(latencies.size())},
                                       {"latency_median_s", percentile(latencies, 0.5)},
                                       {"latency_p95_s", percentile(latencies, 0.95)},
                                       {"cpu_s", m_ends[i].cpu - cpuBefore},
                                       {"rss_mb", m_ends[i].rss}}));
            cpuBefore = m_ends[i].cpu;
        }
        return result;
    }

private:
    struct End {
        double cpu;
        double rss;
    };
    double m_windowSeconds;
    size_t m_count = 1;
    double m_cpuAtStart = 0;
    std::vector<End> m_ends;
    std::vector<std::vector<double>> m_latencies;
};

int usage()
{
    std::fprintf(stderr, "usage: pallwyn-bench-stream FILE.wav [--speed N] [--source mic|device] [--window-s N] "
                         "[--reference TEXT]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty())
        return usage();
    const QString file = arguments.takeFirst();
    double speed = 1.0;
    AudioSource source = AudioSource::mic;
    double windowSeconds = 0;
    QString referenceFile;
    while (!arguments.isEmpty()) {
        const QString option = arguments.takeFirst();
        if (arguments.isEmpty())
            return usage();
        const QString value = arguments.takeFirst();
        if (option == QLatin1String("--speed") && value.toDouble() > 0)
            speed = value.toDouble();
        else if (option == QLatin1String("--source") && audioSourceFromRaw(value))
            source = *audioSourceFromRaw(value);
        else if (option == QLatin1String("--window-s") && value.toDouble() > 0)
            windowSeconds = value.toDouble();
        else if (option == QLatin1String("--reference"))
            referenceFile = value;
        else
            return usage();
    }
    int rate = 0;
    std::vector<float> samples = readMonoWav(file, &rate);
    if (samples.empty() || rate != 16000) {
        std::fprintf(stderr, "%s: need a 16 kHz mono WAV file\n", qPrintable(file));
        return 1;
    }
    const double fileSeconds = double(samples.size()) / 16000.0;
    std::optional<std::vector<QString>> reference;
    if (!referenceFile.isEmpty()) {
        QFile text(referenceFile);
        if (!text.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "%s: cannot read\n", qPrintable(referenceFile));
            return 1;
        }
        reference = plainWords(QString::fromUtf8(text.readAll()));
    }
    std::optional<SessionWindows> windows;
    if (windowSeconds > 0)
        windows.emplace(windowSeconds, fileSeconds + trailingSilenceSeconds);

    Player player(std::move(samples), speed);
    auto factory = std::make_shared<PocketSphinxEngineFactory>(
        [&player] { return std::make_unique<PlayedMicRecorder>(player); });
    TranscriptionService service(factory, std::make_shared<LinuxPermissions>(), std::make_shared<LinuxSystemSpeech>());
    auto audioSystem = std::make_shared<FakeAudioSystem>();
    SystemAudioCapture capture(audioSystem);

    std::mutex mutex;
    double pendingAudioEnd = 0;
    std::vector<double> latencies;
    int segments = 0;
    qsizetype words = 0;
    std::vector<QString> heard;
    service.setOnConfirmedSegmentTiming([&](AudioSource, double audioEnd) {
        std::lock_guard lock(mutex);
        pendingAudioEnd = audioEnd;
    });
    service.setOnConfirmedSegment([&](const QString &text, double confidence, AudioSource from) {
        std::lock_guard lock(mutex);
        const double emitted = player.fileSeconds();
        latencies.push_back(emitted - pendingAudioEnd);
        if (windows)
            windows->addSegment(pendingAudioEnd, emitted - pendingAudioEnd);
        ++segments;
        words += TranscriptionDedup::normalizedWordTokens(text).size();
        for (const QString &word : plainWords(text))
            heard.push_back(word);
        const QByteArray line = jsonLine({{"text", text}, {"confidence", confidence}, {"source", rawValue(from)},
                                          {"audio_end_s", pendingAudioEnd}, {"emitted_s", emitted}});
        std::printf("%s\n", line.constData());
        std::fflush(stdout);
    });
    service.setOnError([](const QString &message) { std::fprintf(stderr, "error: %s\n", qPrintable(message)); });

    try {
        service.initialize(factory->recommendedModel());
        const double cpuBefore = cpuSeconds();
        if (windows)
            windows->start();
        if (source == AudioSource::mic) {
            service.startStreaming(std::nullopt, QStringLiteral("en"), nullptr, AudioCaptureMode::micOnly);
        } else {
            if (auto failure = capture.startCapture()) {
                std::fprintf(stderr, "system-audio capture failed\n");
                return 1;
            }
            service.startStreaming(std::nullopt, QStringLiteral("en"), &capture, AudioCaptureMode::deviceOnly);
            player.start([&](const std::vector<float> &block) { audioSystem->pushBlock(block); });
        }
        while (!player.done()) {
            QCoreApplication::processEvents();
            if (windows) {
                std::lock_guard lock(mutex);
                windows->sample(player.fileSeconds());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        service.stopStreaming();
        capture.stopCapture();
        const double cpu = cpuSeconds() - cpuBefore;
        std::lock_guard lock(mutex);
        if (windows) {
            windows->finish();
            for (const QByteArray &line : windows->lines())
                std::printf("%s\n", line.constData());
        }
        QByteArray summary = jsonLine({{"segments", segments},
                                       {"words", qint64(words)},
                                       {"latency_median_s", percentile(latencies, 0.5)},
                                       {"latency_p95_s", percentile(latencies, 0.95)},
                                       {"cpu_s", cpu},
                                       {"peak_rss_mb", peakRssMegabytes()}});
        if (reference) {
            summary.chop(1);
            summary += ",\"wer\":" + QByteArray::number(wordErrorRate(*reference, heard), 'f', 4) + '}';
        }
        std::printf("%s\n", summary.constData());
        std::fprintf(stderr, "%.1f s of audio (+%.0f s of silence), %.3f s CPU per second played\n", fileSeconds,
                     trailingSilenceSeconds, cpu / (fileSeconds + trailingSilenceSeconds));
    } catch (const Error &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.localizedDescription()));
        return 1;
    }
    return 0;
}
