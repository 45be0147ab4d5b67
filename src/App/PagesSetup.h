#pragma once

#include <memory>

class AppState;
class InterfaceLanguage;
class QQmlEngine;

// Readies the settings, export and onboarding pages and the interface language of every view:
// makes the pages' shared environment on this desktop (Qt's folder dialog, the clipboard, the
// desktop's opener of folders), installs the label table of the state's interface language, and
// installs the table anew, relabelling the shown views, whenever the state's language changes.
// Call on the main thread once the state and the engine exist and before any view loads (the
// language's connection must come before the views' own); keep the result as long as the views.
std::unique_ptr<InterfaceLanguage> setUpPages(QQmlEngine &engine, AppState &state);
