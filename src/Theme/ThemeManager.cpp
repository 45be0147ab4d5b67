#include "Theme/ThemeManager.h"

#include "Extensions/UserDefaults.h"
#include "Platform/DBus/PortalSystemAppearance.h"
#include "Theme/ThemeFonts.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QQmlEngine>

namespace {
const QString appThemeKey = QStringLiteral("appTheme");

ThemeManager *&sharedInstance()
{
    static ThemeManager *instance = nullptr;
    return instance;
}
}

ThemeManager::ThemeManager(std::unique_ptr<SystemAppearance> appearance, QObject *parent)
    : QObject(parent),
      m_appearance(std::move(appearance)),
      m_palette(ThemePalette::forDarkTheme(true)),
      m_body(NamedFonts::body()),
      m_timestamp(NamedFonts::timestamp()),
      m_timer(NamedFonts::timer()),
      m_streamBody(NamedFonts::streamBody()),
      m_streamNote(NamedFonts::streamNote()),
      m_heading(NamedFonts::heading()),
      m_sectionLabel(NamedFonts::sectionLabel())
{
    const QString stored = userDefaults()->value(appThemeKey).toString();
    m_appTheme = AppTheme::fromStoredText(stored).value_or(AppTheme::System);
    resolveAppearance();
    // The appearance belongs to this manager, so the handler cannot outlive it.
    m_appearance->setChangeHandler([this] {
        if (m_appTheme == AppTheme::System)
            resolveAppearance();
    });
}

ThemeManager::~ThemeManager()
{
    m_appearance->setChangeHandler(nullptr);
    if (sharedInstance() == this)
        sharedInstance() = nullptr;
}

ThemeManager *ThemeManager::shared()
{
    if (!sharedInstance())
        makeShared(std::make_unique<PortalSystemAppearance>());
    return sharedInstance();
}

void ThemeManager::makeShared(std::unique_ptr<SystemAppearance> appearance)
{
    if (sharedInstance())
        return;
    // Lives for the whole process, as the application's other shared state does.
    sharedInstance() = new ThemeManager(std::move(appearance), QCoreApplication::instance());
}

ThemeManager *ThemeManager::create(QQmlEngine *, QJSEngine *)
{
    ThemeManager *manager = shared();
    QJSEngine::setObjectOwnership(manager, QJSEngine::CppOwnership);
    return manager;
}

void ThemeManager::setAppTheme(AppTheme::Value theme)
{
    const bool changed = theme != m_appTheme;
    m_appTheme = theme;
    userDefaults()->setValue(appThemeKey, AppTheme::storedText(theme));
    resolveAppearance();
    if (changed)
        emit appThemeChanged();
}

void ThemeManager::resolveAppearance()
{
    switch (m_appTheme) {
    case AppTheme::Dark:
        setDark(true);
        break;
    case AppTheme::Light:
        setDark(false);
        break;
    case AppTheme::System:
        setDark(m_appearance->prefersDark());
        break;
    }
}

void ThemeManager::setDark(bool isDark)
{
    if (isDark == m_isDark)
        return;
    m_isDark = isDark;
    m_palette = ThemePalette::forDarkTheme(isDark);
    emit isDarkChanged();
}

QFont ThemeManager::systemFont(qreal size, int weight, bool monospaced) const
{
    return ::systemFont(size, weight, monospaced ? FontDesign::monospaced : FontDesign::standard);
}

QFont ThemeManager::spacedFont(const QFont &font, qreal spacing, bool allUppercase) const
{
    QFont spaced = font;
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    if (allUppercase)
        spaced.setCapitalization(QFont::AllUppercase);
    return spaced;
}
