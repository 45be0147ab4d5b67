#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// Speech for tests, made at test time: espeak-ng speaks the text slowly, sox turns it into a
// 16 kHz mono 16-bit WAV, with `trailingSilence` seconds of silence after the speech. Returns the
// file's path inside folder; throws std::runtime_error when a tool fails. (readMonoWav of
// PulseDaemon.h reads it back.)
QString synthesizeSpeechWav(const QString &text, const QString &folder, const QString &fileName,
                            int wordsPerMinute = 120, double trailingSilence = 0);

// Real speech for tests: the five read sentences of Debian's pocketsphinx-testdata (about 25 s),
// joined with `pause` seconds of silence between them and `trailingSilence` after the last, as a
// 16 kHz mono 16-bit WAV in folder. `transcript` receives what is said. Throws on a tool failure.
QString joinTestRecordings(const QString &folder, double pause, double trailingSilence, QString *transcript = nullptr);

// The sentences said in those recordings, in order, as the recogniser spells their words.
QStringList testRecordingSentences();

// The samples of a raw 16 kHz mono 16-bit little-endian file.
std::vector<float> readRawPcm16(const QString &path);

// The words of a text, lower-cased, letters and digits only.
std::vector<QString> plainWords(const QString &text);

// A sentence said of which too few content words were heard, and the content words missed.
struct SentenceNotHeard
{
    QString sentence;
    QStringList missed;
};

// The sentences said of whose content words (the words that are not function words, listed in
// support/function_words.txt) fewer than `share` are among the words heard; empty when every
// sentence was heard. A recogniser that hears only "the", "was" and "he" has not followed what
// was said. The rule of the Python speech checks (support/speech.py), with their share: enough
// where a test is about where speech goes, not about how well it is recognised.
std::vector<SentenceNotHeard> sentencesNotHeard(const QStringList &said, const QString &heard, double share = 0.4);
