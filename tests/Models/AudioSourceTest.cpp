/*
 * Checks the raw-text conversions of the capture mode and the audio source: only the exact
 * lowercase raw values parse, and anything else gives no value.
 */
#include "Models/AudioSource.h"

#include <gtest/gtest.h>

TEST(AudioCaptureMode, ReadsOnlyItsThreeRawValues)
{
    EXPECT_EQ(audioCaptureModeFromRaw("device"), AudioCaptureMode::deviceOnly);
    EXPECT_EQ(audioCaptureModeFromRaw("mic"), AudioCaptureMode::micOnly);
    EXPECT_EQ(audioCaptureModeFromRaw("both"), AudioCaptureMode::both);
    EXPECT_EQ(audioCaptureModeFromRaw("Mic"), std::nullopt);
    EXPECT_EQ(audioCaptureModeFromRaw(""), std::nullopt);
}

// Each AudioSource turns into its raw value and back into itself.
TEST(AudioSource, RoundTripsByRawValue)
{
    for (AudioSource source : {AudioSource::mic, AudioSource::device})
        EXPECT_EQ(audioSourceFromRaw(rawValue(source)), source);
    EXPECT_EQ(audioSourceFromRaw("iphone"), std::nullopt);
}
