#include "support/SpeechSamples.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtEndian>
#include <stdexcept>

namespace {

void run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error((program + QLatin1String(" failed: ") + QString::fromLocal8Bit(process.readAllStandardError()))
                                     .toStdString());
}

} // namespace

QString synthesizeSpeechWav(const QString &text, const QString &folder, const QString &fileName, int wordsPerMinute)
{
    const QString spoken = QDir(folder).filePath(fileName + QLatin1String(".espeak.wav"));
    const QString path = QDir(folder).filePath(fileName);
    run(QStringLiteral("espeak-ng"), {QStringLiteral("-s"), QString::number(wordsPerMinute), QStringLiteral("-w"), spoken, text});
    run(QStringLiteral("sox"), {spoken, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"), QStringLiteral("1"),
                                QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-e"), QStringLiteral("signed-integer"), path});
    QFile::remove(spoken);
    return path;
}

std::vector<float> readMonoWav16k(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("cannot open " + path).toStdString());
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        throw std::runtime_error(("not a WAV file: " + path).toStdString());
    int format = 0, channels = 0, rate = 0, bits = 0;
    qsizetype pos = 12;
    while (pos + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(pos, 4);
        const auto size = static_cast<qsizetype>(qFromLittleEndian<quint32>(bytes.constData() + pos + 4));
        const char *body = bytes.constData() + pos + 8;
        if (id == "fmt " && size >= 16) {
            format = qFromLittleEndian<quint16>(body);
            channels = qFromLittleEndian<quint16>(body + 2);
            rate = static_cast<int>(qFromLittleEndian<quint32>(body + 4));
            bits = qFromLittleEndian<quint16>(body + 14);
            if (format == 0xFFFE && size >= 26) // extensible: the sub-format's first two bytes
                format = qFromLittleEndian<quint16>(body + 24);
        } else if (id == "data") {
            if (channels != 1 || rate != 16000 || !((format == 1 && bits == 16) || (format == 3 && bits == 32)))
                throw std::runtime_error(("need 16 kHz mono 16-bit or float WAV: " + path).toStdString());
            const qsizetype length = std::min(size, bytes.size() - pos - 8);
            std::vector<float> samples;
            if (format == 1) {
                samples.resize(static_cast<size_t>(length / 2));
                for (size_t i = 0; i < samples.size(); ++i)
                    samples[i] = qFromLittleEndian<qint16>(body + 2 * i) / 32768.0f;
            } else {
                samples.resize(static_cast<size_t>(length / 4));
                for (size_t i = 0; i < samples.size(); ++i)
                    samples[i] = qFromLittleEndian<float>(body + 4 * i);
            }
            return samples;
        }
        pos += 8 + size + (size & 1);
    }
    throw std::runtime_error(("no audio in " + path).toStdString());
}

std::vector<float> readRawPcm16(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("cannot open " + path).toStdString());
    const QByteArray bytes = file.readAll();
    std::vector<float> samples(static_cast<size_t>(bytes.size() / 2));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = qFromLittleEndian<qint16>(bytes.constData() + 2 * i) / 32768.0f;
    return samples;
}

std::vector<QString> plainWords(const QString &text)
{
    std::vector<QString> words;
    for (const QString &word : text.toLower().split(QRegularExpression(QStringLiteral("[^\\p{L}\\p{N}']+")), Qt::SkipEmptyParts))
        words.push_back(word);
    return words;
}
