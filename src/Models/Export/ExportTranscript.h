#pragma once

#include "Models/Export/ExportTopic.h"

#include <QByteArray>
#include <optional>
#include <sys/types.h>

// Reading a listed session's Session.md for the export. Any thread.
namespace ExportTranscript {

struct Content
{
    QByteArray bytes;
    mode_t mode = 0644; // the file's permission bits
};

// The bytes of <sessions>/<topic>/<folder>/Session.md as a plain file. Every step below the
// sessions folder refuses a link, so a link put in place of a listed folder or of the transcript
// is never followed. Nothing when it cannot be read.
std::optional<Content> read(const ExportSession &session);

} // namespace ExportTranscript
