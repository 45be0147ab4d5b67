#include "Services/Session/SessionStoreInstructionFile.h"

#include "Extensions/DurableFile.h"
#include "Extensions/Error.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>

namespace SessionStoreInstructionFile {

namespace {

// 47 lines, UTF-8, a line feed between lines and none after the last.
const char kText[] = R"INSTR(# Session Data

This folder contains the raw event stream for a Pallwyn transcription session.

## Reading

- **Read `session.jsonl` before answering any questions about this session.** It is the live source of truth and is available even while a session is still recording.
- `session.jsonl` contains one JSON event per line. Event types: `session_start`, `transcription_chunk`, `user_note`, `screenshot`, `pasted_image`, `agent_note`, `session_end`.
- In `transcription_chunk` events, the `source` field is either `mic` (microphone) or `device` (system audio).
- Transcription text may contain minor speech-to-text errors. Infer intended meaning from context.

## Writing

You can contribute to this session by appending `agent_note` events to `session.jsonl`. The app detects new lines in real time and displays them in the UI.

**Format:** One JSON object per line, followed by a newline character.

```json
{"type":"agent_note","timestamp":"2026-03-05T14:30:45Z","text":"Your message here","agent":"claude"}
```

**Fields:**
- `type` — Must be `"agent_note"`
- `timestamp` — ISO 8601 format (e.g. `2026-03-05T14:30:45Z`)
- `text` — Your message (supports markdown)
- `agent` — Your identifier (e.g. `"claude"`, `"copilot"`)

**Example (use a heredoc to avoid shell escaping issues with `!` and other special characters):**
```bash
python3 << 'PYEOF'
import json, datetime
event = json.dumps({
    "type": "agent_note",
    "timestamp": datetime.datetime.utcnow().strftime("%Y-%m-%dT%H:%M:%SZ"),
    "text": "Your message here",
    "agent": "claude"
})
with open("session.jsonl", "a") as f:
    f.write(event + "\n")
PYEOF
```

**Rules:**
- Only append `agent_note` events. Do not write other event types.
- Do not modify or delete existing lines.
- Each JSON object must be on a single line (no pretty-printing).
- Avoid `echo` for writing JSON — shell escaping can corrupt special characters like `!`.)INSTR";

} // namespace

QByteArray text()
{
    return QByteArray(kText);
}

void writeIfMissing(const QString &dataDirectory)
{
    const QString path = QDir(dataDirectory).filePath(QStringLiteral("CLAUDE.md"));
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0)
        return; // whatever stands there is never overwritten
    try {
        // Whole or not at all: a file left empty by a full disk would count as there from then on.
        DurableFile::writeNew(path, QByteArray(kText));
    } catch (const Error &) {
        // not reported: the session goes on without the file
    }
}

} // namespace SessionStoreInstructionFile
