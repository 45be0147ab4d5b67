#include "App/PagesSetup.h"

#include "App/InterfaceLanguage.h"
#include "Models/AppState.h"
#include "Models/Pages/PageEnvironment.h"
#include "Platform/Qt/DesktopUrlOpener.h"
#include "Platform/Qt/QtFolderPicker.h"
#include "Platform/Qt/QtTextClipboard.h"

std::unique_ptr<InterfaceLanguage> setUpPages(QQmlEngine &engine, AppState &state)
{
    PageEnvironment::makeShared({std::make_shared<QtFolderPicker>(), std::make_shared<QtTextClipboard>(), nullptr,
                                 std::make_shared<DesktopUrlOpener>()});
    auto language = std::make_unique<InterfaceLanguage>(engine);
    language->setLanguage(state.appLanguage());
    QObject::connect(&state, &AppState::appLanguageChanged, language.get(), &InterfaceLanguage::setLanguage);
    return language;
}
