#include "Extensions/Error.h"
#include "Extensions/UserDefaults.h"

#include <gtest/gtest.h>

TEST(Error, CarriesDomainCodeAndText)
{
    try {
        throw Error("AppleSpeechMicTranscriber", 3, "No speech assets");
    } catch (const std::exception &caught) {
        auto &error = dynamic_cast<const Error &>(caught);
        EXPECT_EQ(error.domain(), "AppleSpeechMicTranscriber");
        EXPECT_EQ(error.code(), 3);
        EXPECT_EQ(error.localizedDescription(), "No speech assets");
        EXPECT_STREQ(caught.what(), "No speech assets");
    }
}

TEST(UserDefaults, AreKeptInThePrivateTestFolder)
{
    userDefaults()->setValue("layoutMode", "vertical");
    EXPECT_EQ(userDefaults()->value("layoutMode").toString(), "vertical");
    EXPECT_TRUE(userDefaults()->fileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
}
