#include "Platform/Linux/LinuxPermissions.h"
#include "support/PulseDaemon.h"

#include <gtest/gtest.h>

static auto *const pulseEnvironment = ::testing::AddGlobalTestEnvironment(new PulseDaemonEnvironment);

namespace {

TEST(LinuxPermissionsTest, TheAudioServerDecidesAboutTheMicrophone)
{
    ASSERT_TRUE(PulseDaemonEnvironment::daemon().isRunning());
    LinuxPermissions permissions;
    EXPECT_EQ(permissions.microphoneAuthorization(), MicrophoneAuthorization::authorized);
    EXPECT_TRUE(permissions.requestRecordPermission());

    // No server at all is no refusal: the recorder reports that failure when it starts.
    const QByteArray server = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/pallwyn-test/native");
    EXPECT_EQ(permissions.microphoneAuthorization(), MicrophoneAuthorization::notDetermined);
    EXPECT_TRUE(permissions.requestRecordPermission());
    qputenv("PULSE_SERVER", server);
}

} // namespace
