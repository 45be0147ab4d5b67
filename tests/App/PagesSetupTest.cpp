#include "App/InterfaceLanguage.h"
#include "App/PagesSetup.h"

#include "Models/Pages/PageEnvironment.h"
#include "support/AppStateHarness.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <gtest/gtest.h>

// The application's wiring of the interface language: the state's language is the table in use
// from the start, and a change relabels what the views show at once.
TEST(PagesSetup, theViewsFollowTheStatesInterfaceLanguage)
{
    AppStateHarness state({{QStringLiteral("appLanguage"), QStringLiteral("zh-Hans")}});
    QQmlEngine engine;
    const std::unique_ptr<InterfaceLanguage> language = setUpPages(engine, state.state());
    EXPECT_EQ(QCoreApplication::translate("L", "Settings"), QStringLiteral("设置"));

    QQmlComponent component(&engine);
    component.setData("import QtQml\nQtObject { property string title: qsTranslate(\"L\", \"Settings\") }", QUrl());
    std::unique_ptr<QObject> view(component.create());
    ASSERT_TRUE(view) << component.errorString().toStdString();
    EXPECT_EQ(view->property("title").toString(), QStringLiteral("设置"));

    state->setAppLanguage(QStringLiteral("en"));
    EXPECT_EQ(view->property("title").toString(), "Settings");
    EXPECT_EQ(QCoreApplication::translate("L", "Settings"), "Settings");
    EXPECT_NE(PageEnvironment::shared()->folderPicker(), nullptr);
    EXPECT_NE(PageEnvironment::shared()->urlOpener(), nullptr);
}
