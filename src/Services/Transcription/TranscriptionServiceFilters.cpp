// The transcript text filters: what the recogniser invents when it hears nothing.
#include "Services/Session/TranscriptionDedup.h"
#include "Services/Transcription/TranscriptionService.h"

#include <QRegularExpression>
#include <QSet>

namespace {

const QSet<QString> &silencePatterns()
{
    // Built once, on first use, from any thread (static initialisation is guarded).
    static const QSet<QString> patterns = [] {
        QSet<QString> set{
            QStringLiteral("[silence]"), QStringLiteral("(silence)"), QStringLiteral("[blank_audio]"),
            QStringLiteral("[no speech]"), QStringLiteral("[inaudible]"), QStringLiteral("(inaudible)"),
            QStringLiteral("(indistinct)"), QStringLiteral("(murmuring)"), QStringLiteral("(speaking chinese)"),
            QStringLiteral("(speaking in foreign language)"), QStringLiteral("(speaking foreign language)"),
        };
        const char *fillers[] = {"thank you", "thanks", "thank you for watching", "thanks for watching", "bye",
                                 "goodbye", "you", "okay", "hmm", "um", "uh", "oh", "ah", "so", "yeah", "yes",
                                 "no", "right", "well"};
        for (const char *filler : fillers) {
            set.insert(QString::fromLatin1(filler));
            set.insert(QString::fromLatin1(filler) + QLatin1Char('.'));
        }
        return set;
    }();
    return patterns;
}

bool isEnglishLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

qsizetype longestRunOfEqualTokens(const QStringList &tokens)
{
    qsizetype longest = 0;
    qsizetype run = 0;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        run = (i > 0 && tokens[i] == tokens[i - 1]) ? run + 1 : 1;
        longest = std::max(longest, run);
    }
    return longest;
}

} // namespace

bool TranscriptionService::isSilenceOrNoise(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return true;
    const QString lowered = trimmed.toLower();
    if (silencePatterns().contains(lowered))
        return true;
    return lowered.startsWith(QLatin1String("(speaking")) && lowered.endsWith(QLatin1Char(')'));
}

QString TranscriptionService::sanitizeSegmentText(const QString &text)
{
    // With Unicode properties \s is every white-space character, not only ASCII's: an ideographic
    // or a no-break space inside the leading run must not stop the cut.
    static const QRegularExpression leadingPunctuation(QStringLiteral("^[\\p{P}\\p{S}\\s]+"),
                                                       QRegularExpression::UseUnicodePropertiesOption);
    QString cleaned = text.trimmed();
    cleaned.remove(leadingPunctuation);
    return cleaned.trimmed();
}

bool TranscriptionService::isRepetitionLoop(const QString &text)
{
    const QStringList tokens = TranscriptionDedup::normalizedWordTokens(text);
    if (tokens.size() < 8)
        return false;
    const qsizetype distinct = QSet<QString>(tokens.cbegin(), tokens.cend()).size();
    if (double(distinct) / double(tokens.size()) < 0.4)
        return true;
    if (longestRunOfEqualTokens(tokens) >= 4)
        return true;
    return tokens.join(QLatin1Char(' ')).contains(QLatin1String("thank you thank you thank you"));
}

bool TranscriptionService::failsEnglishLetterTest(const QString &text, const QString &languageCode)
{
    if (languageCode != QLatin1String("en"))
        return false;
    return std::none_of(text.cbegin(), text.cend(), isEnglishLetter);
}
