#pragma once

#include "Extensions/Error.h"

#include <QString>
#include <functional>
#include <gtest/gtest.h>

// Runs fn and expects it to throw the Error of domain, code and text.
inline void expectThrowsError(const std::function<void()> &fn, int code, const QString &text,
                              const QString &domain = QStringLiteral("AppleSpeechMicTranscriber"))
{
    try {
        fn();
        ADD_FAILURE() << "no error thrown, expected: " << text.toStdString();
    } catch (const Error &error) {
        EXPECT_EQ(error.domain(), domain);
        EXPECT_EQ(error.code(), code);
        EXPECT_EQ(error.localizedDescription(), text);
    }
}
