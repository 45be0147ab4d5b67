#pragma once

#include <QString>

// Text that UTF-8 can hold: every surrogate without its partner becomes U+FFFD, as a UTF-8
// decoder does with bytes it cannot read. JSON's \u escapes can spell such halves, and neither
// the event log nor a file name has a way to write them (Qt would write a "?" in their place,
// which no reader can tell from a question mark).
QString wellFormedText(const QString &text);
