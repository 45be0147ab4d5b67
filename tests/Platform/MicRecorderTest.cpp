#include "Platform/MicRecorder.h"
#include "support/FakeSpeechEngine.h"

#include <gtest/gtest.h>

namespace {

// Over a three-hour session the recorder keeps counting every sample while holding only the
// newest audio: positions stay absolute, old audio reads as silence.
TEST(MicRecorderTest, ThreeHoursStayBoundedWithAbsolutePositions)
{
    FakeMicRecorder recorder(60.0);
    const int64_t threeHours = int64_t(3) * 3600 * MicRecorder::sampleRate;
    const std::vector<float> second(MicRecorder::sampleRate, 0.1f);
    for (int64_t at = 0; at < threeHours; at += MicRecorder::sampleRate)
        recorder.push(second);
    recorder.push({0.5f, 0.6f, 0.7f});
    EXPECT_EQ(recorder.sampleCount(), threeHours + 3);
    EXPECT_EQ(recorder.copySamples(threeHours, threeHours + 3), (std::vector<float>{0.5f, 0.6f, 0.7f}));
    EXPECT_EQ(recorder.copySamples(threeHours - 2, threeHours), (std::vector<float>{0.1f, 0.1f}));
    // Long gone: zeros of the right length; past the end: clamped.
    EXPECT_EQ(recorder.copySamples(16000, 16003), (std::vector<float>{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(recorder.copySamples(threeHours + 1, threeHours + 100).size(), 2u);
    // The energy track is bounded too: asking for more gives what is held.
    EXPECT_LE(recorder.recentEnergy(1000000).size(), size_t(76 * MicRecorder::energyBlocksPerSecond));
}

TEST(MicRecorderTest, EnergyLevelsAndTheVoiceTest)
{
    FakeMicRecorder recorder;
    recorder.pushSilence(1.0);
    recorder.pushTone(0.5, 0.3f);
    recorder.push(std::vector<float>(800, 0.3f)); // half a block: not yet a value
    const std::vector<float> energy = recorder.recentEnergy(100);
    ASSERT_EQ(energy.size(), 15u);
    EXPECT_FLOAT_EQ(energy.front(), 0.0f);
    EXPECT_GT(energy.back(), 0.6f); // a 0.3 sine is about -13 dBFS
    EXPECT_TRUE(energyHoldsVoice(energy, 1.0f, 0.3f));
    EXPECT_FALSE(energyHoldsVoice(std::vector<float>(energy.begin(), energy.begin() + 10), 1.0f, 0.3f));
    // Only the newest values that cover the new audio count.
    EXPECT_FALSE(energyHoldsVoice({0.9f, 0.0f, 0.0f}, 0.2f, 0.3f));
    EXPECT_FLOAT_EQ(relativeEnergyLevel(1.0), 1.0f);
    EXPECT_FLOAT_EQ(relativeEnergyLevel(0.001), 0.0f);
}

TEST(MicRecorderTest, ANewRecordingStartsFromZero)
{
    FakeMicRecorder recorder;
    recorder.pushTone(2.0);
    recorder.startRecordingLive(std::nullopt, {});
    EXPECT_EQ(recorder.sampleCount(), 0);
    EXPECT_TRUE(recorder.recentEnergy(10).empty());
}

} // namespace
