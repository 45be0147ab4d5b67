// The Chinese table calls each thing by one word wherever a label names it, so that the interface
// does not seem to speak of two things (a screenshot is never 截图 in one place and 屏幕截图 in
// another), and the capture-mode choice "Both" says both, as its neighbours name what they capture.
#include <QFile>
#include <algorithm>
#include <QList>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

struct Message
{
    QString source;
    QString translation;
};

QList<Message> chineseTable()
{
    QFile file(QStringLiteral(PALLWYN_SOURCE_DIR "/src/Translations/pallwyn_zh_Hans.ts"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<Message> messages;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("source"))
            messages.append({xml.readElementText(), {}});
        else if (xml.isStartElement() && xml.name() == QLatin1String("translation") && !messages.isEmpty())
            messages.last().translation = xml.readElementText();
    }
    return messages;
}

struct Term
{
    const char *english; // a word of the English labels, in any case
    QString chinese;      // the one word that the table uses for it
    QStringList others;   // words that would say it another way, or say something else
};

} // namespace

TEST(InterfaceTerms, theChineseTableCallsEachThingByOneWord)
{
    const QList<Message> table = chineseTable();
    ASSERT_GT(table.size(), 100) << "the table was not read";
    const QList<Term> terms{
        {"screenshots?", "截图", {"屏幕截图", "截屏", "屏幕快照"}},
        {"both", "两者", {"全部", "所有"}},
    };
    for (const Term &term : terms) {
        const QRegularExpression word(QStringLiteral("\\b%1\\b").arg(QLatin1String(term.english)),
                                      QRegularExpression::CaseInsensitiveOption);
        int named = 0;
        for (const Message &message : table) {
            if (!message.source.contains(word))
                continue;
            ++named;
            const bool saysItOtherwise = std::any_of(term.others.cbegin(), term.others.cend(),
                                                     [&](const QString &other) { return message.translation.contains(other); });
            EXPECT_TRUE(message.translation.contains(term.chinese) && !saysItOtherwise)
                << "\"" << message.source.toStdString() << "\" reads \"" << message.translation.toStdString()
                << "\"; the table calls it " << term.chinese.toStdString();
        }
        EXPECT_GT(named, 0) << term.english << " is named by no label";
    }
}
