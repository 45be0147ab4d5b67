// Figures of the system-audio capture:
//   1. CPU time of the sample path (down-mix, conversion to 16 kHz, energy, append, trimming) per
//      second of 48 kHz stereo audio, on synthetic blocks of 512 frames;
//   2. CPU time of the whole process per second of a real capture of a private PulseAudio server's
//      speakers while another process plays music-like sound (the audio library's thread included);
//   3. the delay from handing a sound burst to the speakers until it is in the capture's samples.
// Usage: system_audio_benchmark [seconds-of-synthetic-audio] [bursts]
#include "Platform/Pulse/PulseAudioSystem.h"
#include "Platform/Soxr/SoxrAudioConverter.h"
#include "Services/Audio/SystemAudioCapture.h"
#include "support/FakeAudioSystem.h"
#include "support/PulseDaemon.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <thread>

#include <pulse/simple.h>

namespace {
using Clock = std::chrono::steady_clock;

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::vector<float> stereoBlock(size_t frames, size_t offset)
{
    std::vector<float> block(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(offset + i) / 48000.0;
        block[2 * i] = float(0.3 * std::sin(2 * M_PI * 440 * t));
        block[2 * i + 1] = float(0.3 * std::sin(2 * M_PI * 660 * t));
    }
    return block;
}

void benchmarkSamplePath(int seconds)
{
    auto audioSystem = std::make_shared<FakeAudioSystem>();
    audioSystem->setDefaultOutputDevice(AudioSystem::OutputDevice{"bench", "Bench", 48000, 2});
    audioSystem->setConverterFactory(SoxrAudioConverter::factory());
    SystemAudioCapture capture(audioSystem);
    if (capture.startCapture()) {
        std::printf("sample path: capture did not start\n");
        return;
    }
    const size_t blockFrames = 512;
    const size_t blocks = size_t(seconds) * 48000 / blockFrames;
    std::vector<std::vector<float>> pattern;
    for (size_t b = 0; b < 375; ++b) // four seconds of distinct blocks, played round
        pattern.push_back(stereoBlock(blockFrames, b * blockFrames));

    const double cpuBefore = threadCpuSeconds();
    for (size_t b = 0; b < blocks; ++b) {
        audioSystem->pushBlock(pattern[b % pattern.size()]);
        if (b % 94 == 0 && capture.sampleCount() > 480000) // as the streaming loop keeps 30 seconds
            capture.trimSamples(480000);
    }
    const double cpu = threadCpuSeconds() - cpuBefore;
    const double audioSeconds = double(blocks * blockFrames) / 48000.0;
    std::printf("sample path: %.1f s of 48 kHz stereo in %.3f s CPU = %.3f%% of one core\n", audioSeconds, cpu,
                100.0 * cpu / audioSeconds);
}

// Plays silence with a burst every half second into the speakers; notes when each burst was handed
// over.
class BurstPlayer
{
public:
    bool open()
    {
        pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, 48000, 1};
        pa_buffer_attr attributes{};
        attributes.maxlength = uint32_t(-1);
        attributes.tlength = uint32_t(sizeof(float) * 48000 * 20 / 1000);
        attributes.prebuf = uint32_t(-1);
        attributes.minreq = uint32_t(-1);
        attributes.fragsize = uint32_t(-1);
        int error = 0;
        m_simple = pa_simple_new(nullptr, "Pallwyn benchmark", PA_STREAM_PLAYBACK, "spk", "bursts", &spec, nullptr,
                                 &attributes, &error);
        return m_simple != nullptr;
    }
    ~BurstPlayer()
    {
        if (m_simple)
            pa_simple_free(m_simple);
    }

    void play(int bursts, std::vector<Clock::time_point> &handedOver)
    {
        const size_t chunk = 480; // 10 ms
        std::vector<float> silence(chunk, 0.0f);
        std::vector<float> burst(chunk);
        for (size_t i = 0; i < chunk; ++i)
            burst[i] = float(0.8 * std::sin(2 * M_PI * 1000 * double(i) / 48000));
        int error = 0;
        for (int b = 0; b < bursts; ++b) {
            for (int i = 0; i < 49; ++i)
                pa_simple_write(m_simple, silence.data(), silence.size() * sizeof(float), &error);
            handedOver.push_back(Clock::now());
            pa_simple_write(m_simple, burst.data(), burst.size() * sizeof(float), &error);
        }
        for (int i = 0; i < 50; ++i)
            pa_simple_write(m_simple, silence.data(), silence.size() * sizeof(float), &error);
        pa_simple_drain(m_simple, &error);
    }

private:
    pa_simple *m_simple = nullptr;
};

void benchmarkCaptureCpu(PulseDaemon &daemon, int seconds)
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("music.wav"));
    std::vector<float> sound;
    for (size_t b = 0; b < size_t(seconds) * 48000 / 512 + 1; ++b) {
        const std::vector<float> block = stereoBlock(512, b * 512);
        sound.insert(sound.end(), block.begin(), block.end());
    }
    writeFloatWav(wav, sound, 48000, 2);

    SystemAudioCapture capture(std::make_shared<PulseAudioSystem>());
    if (const auto error = capture.startCapture()) {
        std::printf("real capture: did not start: %s\n", qPrintable(error->localizedDescription()));
        return;
    }
    QProcess player;
    player.start(QStringLiteral("paplay"), {QStringLiteral("--device=spk"), wav});
    player.waitForStarted();
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the player's start-up
    const double cpuBefore = processCpuSeconds();
    const auto started = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds - 2));
    const double cpu = processCpuSeconds() - cpuBefore;
    const double wall = std::chrono::duration<double>(Clock::now() - started).count();
    player.waitForFinished(60000);
    std::printf("real capture: 48 kHz stereo for %.1f s, process CPU %.3f s = %.3f%% of one core "
                "(%lld samples captured)\n",
                wall, cpu, 100.0 * cpu / wall, (long long)capture.sampleCount());
}

void benchmarkDelay(int bursts)
{
    SystemAudioCapture capture(std::make_shared<PulseAudioSystem>());
    if (const auto error = capture.startCapture()) {
        std::printf("real capture: did not start: %s\n", qPrintable(error->localizedDescription()));
        return;
    }
    BurstPlayer player;
    if (!player.open()) {
        std::printf("real capture: no playback stream\n");
        return;
    }

    // Watches the samples for the onsets of the bursts.
    std::atomic<bool> watching{true};
    std::vector<Clock::time_point> detected;
    std::thread watcher([&] {
        int64_t seen = 0;
        int64_t quietSince = 0;
        while (watching) {
            capture.withSamples([&](const std::vector<float> &samples, const std::vector<float> &) {
                for (int64_t i = seen; i < int64_t(samples.size()); ++i) {
                    if (std::fabs(samples[size_t(i)]) > 0.3f) {
                        if (i - quietSince > 1600) // at least 100 ms of quiet before: a new burst
                            detected.push_back(Clock::now());
                        quietSince = i;
                    }
                }
                seen = int64_t(samples.size());
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    std::vector<Clock::time_point> handedOver;
    player.play(bursts, handedOver);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    watching = false;
    watcher.join();

    std::vector<double> delays;
    for (const Clock::time_point &sent : handedOver) {
        auto found = std::find_if(detected.begin(), detected.end(), [&](const Clock::time_point &t) { return t >= sent; });
        if (found != detected.end() && *found - sent < std::chrono::milliseconds(450))
            delays.push_back(std::chrono::duration<double, std::milli>(*found - sent).count());
    }
    std::sort(delays.begin(), delays.end());
    if (delays.empty()) {
        std::printf("delay: no burst detected\n");
        return;
    }
    std::printf("delay from playback to samples over %zu of %zu bursts: median %.1f ms, min %.1f ms, max %.1f ms\n",
                delays.size(), handedOver.size(), delays[delays.size() / 2], delays.front(), delays.back());
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 120;
    const int bursts = argc > 2 ? std::atoi(argv[2]) : 20;

    benchmarkSamplePath(seconds);

    PulseDaemon daemon;
    QString error;
    if (!daemon.start(&error)) {
        std::printf("no private audio server: %s\n", qPrintable(error));
        return 1;
    }
    benchmarkCaptureCpu(daemon, 12);
    benchmarkDelay(bursts);
    daemon.stop();
    return 0;
}
