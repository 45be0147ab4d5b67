#include "Extensions/InterfaceTranslator.h"
#include "Extensions/LanguageChangeWatcher.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTranslator>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

// The labels that the sources look up, as the build's lupdate listed them.
QStringList labelsInSources()
{
    QFile file(QStringLiteral(PALLWYN_LABEL_KEYS));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList labels;
    QXmlStreamReader xml(&file);
    QString context;
    while (xml.readNextStartElement() || !xml.atEnd()) {
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.name() == QLatin1String("source") && context == QLatin1String("L"))
            labels << xml.readElementText();
    }
    return labels;
}

// The labels that the sources look up through the application state's L() with a quoted key,
// which lupdate does not know: state.L("..."), appState.L(QStringLiteral("...")) and the like.
QStringList labelsLookedUpThroughL()
{
    static const QRegularExpression call(
        QStringLiteral(R"re(\bL\(\s*(?:QStringLiteral\(\s*)?"((?:[^"\\]|\\.)*)")re"));
    QStringList labels;
    QDirIterator files(QStringLiteral(PALLWYN_SOURCE_DIR "/src"), {"*.cpp", "*.h", "*.qml"}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = call.globalMatch(text); match.hasNext();)
            labels << match.next().captured(1).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    }
    return labels;
}

QString L(const char *key)
{
    return QCoreApplication::translate("L", key);
}

} // namespace

TEST(InterfaceLabels, everyLabelOfTheSourcesHasAnEntryInBothTables)
{
    const QStringList labels = labelsInSources() + labelsLookedUpThroughL();
    // A label of the settings page's rules and one of the tray menu: without them the listing
    // itself went wrong.
    ASSERT_TRUE(labels.contains("Ready")) << labels.join(", ").toStdString();
    ASSERT_TRUE(labels.contains("Quit Pallwyn")) << labels.join(", ").toStdString();
    for (const QString language : {"en", "zh-Hans"}) {
        QTranslator table;
        ASSERT_TRUE(table.load(InterfaceTranslator::tablePath(language))) << language.toStdString();
        QStringList missing;
        for (const QString &label : labels)
            if (table.translate("L", label.toUtf8().constData()).isEmpty())
                missing << label;
        EXPECT_TRUE(missing.isEmpty()) << language.toStdString() << " lacks: \"" << missing.join("\", \"").toStdString()
                                       << "\" (scripts/update-translations.sh adds them)";
    }
}

TEST(InterfaceLabels, switchingTheLanguageLooksLabelsUpInItsTableAtOnce)
{
    int changes = 0;
    LanguageChangeWatcher watcher([&] { ++changes; });
    InterfaceTranslator translator;

    EXPECT_EQ(L("Settings"), "Settings");
    ASSERT_TRUE(translator.setLanguage("zh-Hans"));
    EXPECT_EQ(L("Settings"), QStringLiteral("设置"));
    EXPECT_EQ(L("Capture everything.\nMiss nothing."), QStringLiteral("记录一切。\n不错过任何细节。"));
    EXPECT_EQ(L("A label no table has"), "A label no table has");
    EXPECT_GT(changes, 0);

    changes = 0;
    ASSERT_TRUE(translator.setLanguage("en"));
    EXPECT_EQ(L("Settings"), "Settings");
    EXPECT_GT(changes, 0);

    ASSERT_TRUE(translator.setLanguage("zh-Hans"));
    EXPECT_FALSE(translator.setLanguage("fr")) << "no table for it: the labels show in English";
    EXPECT_EQ(L("Settings"), "Settings");
    EXPECT_EQ(translator.language(), "fr");
}

TEST(InterfaceLabels, aTranslatorGoneLeavesTheLabelsInEnglish)
{
    {
        InterfaceTranslator translator;
        translator.setLanguage("zh-Hans");
        EXPECT_EQ(L("Copy"), QStringLiteral("复制"));
    }
    EXPECT_EQ(L("Copy"), "Copy");
}

TEST(InterfaceLabels, qtsOwnDialogWordsFollowTheLanguage)
{
    InterfaceTranslator translator;
    ASSERT_TRUE(translator.setLanguage("zh-Hans"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("查找范围："));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));

    ASSERT_TRUE(translator.setLanguage("en"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "Look in:");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
}
