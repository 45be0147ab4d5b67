#include "support/SpeechSamples.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QtEndian>
#include <stdexcept>

namespace {

// Debian's pocketsphinx-testdata: read sentences and their transcription.
constexpr char recordingsFolder[] = "/usr/share/pocketsphinx/test/data/librivox/";

void run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error((program + QLatin1String(" failed: ") + QString::fromLocal8Bit(process.readAllStandardError()))
                                     .toStdString());
}

} // namespace

QString synthesizeSpeechWav(const QString &text, const QString &folder, const QString &fileName, int wordsPerMinute,
                            double trailingSilence)
{
    const QString spoken = QDir(folder).filePath(fileName + QLatin1String(".espeak.wav"));
    const QString path = QDir(folder).filePath(fileName);
    run(QStringLiteral("espeak-ng"), {QStringLiteral("-s"), QString::number(wordsPerMinute), QStringLiteral("-w"), spoken, text});
    run(QStringLiteral("sox"), {spoken, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"), QStringLiteral("1"),
                                QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-e"), QStringLiteral("signed-integer"), path,
                                QStringLiteral("pad"), QStringLiteral("0"), QString::number(trailingSilence)});
    QFile::remove(spoken);
    return path;
}

QString joinTestRecordings(const QString &folder, double pause, double trailingSilence, QString *transcript)
{
    const QString data = QString::fromLatin1(recordingsFolder);
    const QStringList names{"0870", "0880", "0890", "0920", "0930"};
    const QString silence = QDir(folder).filePath(QStringLiteral("pause.wav"));
    run(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                                QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), silence,
                                QStringLiteral("trim"), QStringLiteral("0"), QString::number(pause)});
    QStringList arguments;
    for (const QString &name : names) {
        arguments << data + QStringLiteral("sense_and_sensibility_01_austen_64kb-") + name + QStringLiteral(".wav");
        if (name != names.last())
            arguments << silence;
    }
    const QString path = QDir(folder).filePath(QStringLiteral("recordings.wav"));
    arguments << QStringLiteral("-b") << QStringLiteral("16") << QStringLiteral("-e") << QStringLiteral("signed-integer")
              << path << QStringLiteral("pad") << QStringLiteral("0") << QString::number(trailingSilence);
    run(QStringLiteral("sox"), arguments);
    if (transcript)
        *transcript = testRecordingSentences().join(QLatin1Char(' '));
    return path;
}

QStringList testRecordingSentences()
{
    QFile file(QString::fromLatin1(recordingsFolder) + QStringLiteral("transcription"));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the recordings' transcription");
    static const QRegularExpression markup(QStringLiteral("<s>|</s>|\\([^)]*\\)"));
    QStringList sentences;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        sentences.append(QString(line).remove(markup).simplified());
    return sentences;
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

namespace {

const QSet<QString> &functionWords()
{
    static const QSet<QString> words = [] {
        QFile file(QStringLiteral(PALLWYN_TEST_SUPPORT_DIR "/function_words.txt"));
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read the list of function words");
        const QStringList listed = QString::fromUtf8(file.readAll()).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        return QSet<QString>(listed.cbegin(), listed.cend());
    }();
    return words;
}

// The words of a text as the recogniser spells them.
std::vector<QString> recognisedSpelling(const QString &text)
{
    std::vector<QString> words = plainWords(text);
    for (QString &word : words)
        if (word == QLatin1String("mr"))
            word = QStringLiteral("mister");
    return words;
}

} // namespace

std::vector<SentenceNotHeard> sentencesNotHeard(const QStringList &said, const QString &heard, double share)
{
    const std::vector<QString> heardWords = recognisedSpelling(heard);
    const QSet<QString> found(heardWords.cbegin(), heardWords.cend());
    std::vector<SentenceNotHeard> notHeard;
    for (const QString &sentence : said) {
        qsizetype contentWords = 0;
        QStringList missed;
        for (const QString &word : recognisedSpelling(sentence)) {
            if (functionWords().contains(word))
                continue;
            ++contentWords;
            if (!found.contains(word))
                missed.append(word);
        }
        if (contentWords - missed.size() < share * contentWords)
            notHeard.push_back({sentence, missed});
    }
    return notHeard;
}
