#pragma once

#include "Extensions/Error.h"

#include <QString>
#include <exception>
#include <functional>
#include <optional>

// Runs a block of audio-engine calls and turns a foreign exception raised inside it (anything that
// is not our Error) into an Error of the catcher's own domain, code -1, whose description is the
// exception's message, or its kind when it has none. Returns true when the block completed.
// Our own Error passes through untouched, as the caller's failure.
bool catchAudioException(const std::function<void()> &block, std::optional<Error> *error = nullptr);

inline const QString audioExceptionDomain = QStringLiteral("com.pallwyn.AudioException");
