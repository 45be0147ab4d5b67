#pragma once

#include <QString>
#include <vector>

// Speech for tests, made at test time: espeak-ng speaks the text slowly, sox turns it into a
// 16 kHz mono 16-bit WAV. Returns the file's path inside folder; throws std::runtime_error when
// a tool fails.
QString synthesizeSpeechWav(const QString &text, const QString &folder, const QString &fileName,
                            int wordsPerMinute = 120);

// The samples of a 16 kHz mono WAV file (16-bit integer or 32-bit float samples) as floats in
// [-1, 1]. Throws std::runtime_error for another format or an unreadable file.
std::vector<float> readMonoWav16k(const QString &path);

// The samples of a raw 16 kHz mono 16-bit little-endian file.
std::vector<float> readRawPcm16(const QString &path);

// The words of a text, lower-cased, letters and digits only.
std::vector<QString> plainWords(const QString &text);
