#pragma once

#include "Platform/SystemAppearance.h"
#include "Theme/AppTheme.h"
#include "Theme/ThemePalette.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>

class QJSEngine;
class QQmlEngine;

// The shared theme state: the user's choice (appTheme, stored under "appTheme") resolved into one
// flag, isDark, from which every view takes its colours. With the choice "system" the flag follows
// the desktop's appearance. Also the palette, the named colours and fonts, for QML and C++ alike.
//
// One shared instance (shared()), made on first use; QML reaches the same instance as the
// singleton ThemeManager, and through the Theme singleton of the views. Main thread only: every
// signal is emitted there.
class ThemeManager : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(AppTheme::Value appTheme READ appTheme WRITE setAppTheme NOTIFY appThemeChanged)
    Q_PROPERTY(bool isDark READ isDark NOTIFY isDarkChanged)

    // The palette roles; they change with isDark.
    Q_PROPERTY(QColor primary READ primary NOTIFY isDarkChanged)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY isDarkChanged)
    Q_PROPERTY(QColor tertiary READ tertiary NOTIFY isDarkChanged)
    Q_PROPERTY(QColor control READ control NOTIFY isDarkChanged)
    Q_PROPERTY(QColor surface READ surface NOTIFY isDarkChanged)
    Q_PROPERTY(QColor contrast READ contrast NOTIFY isDarkChanged)
    Q_PROPERTY(QColor divider READ divider NOTIFY isDarkChanged)
    Q_PROPERTY(QColor hoverFill READ hoverFill NOTIFY isDarkChanged)
    Q_PROPERTY(QColor pressedFill READ pressedFill NOTIFY isDarkChanged)
    Q_PROPERTY(QColor subtleFill READ subtleFill NOTIFY isDarkChanged)

    // The named colours.
    Q_PROPERTY(QColor pallwynRecording READ pallwynRecording CONSTANT)
    Q_PROPERTY(QColor pallwynGreen READ pallwynGreen CONSTANT)
    Q_PROPERTY(QColor pallwynAgent READ pallwynAgent NOTIFY isDarkChanged)
    Q_PROPERTY(QColor rowHighlight READ rowHighlight CONSTANT)
    Q_PROPERTY(QColor rowHighlightContent READ rowHighlightContent CONSTANT)

    // The named fonts, made once.
    Q_PROPERTY(QFont pallwynBody MEMBER m_body CONSTANT)
    Q_PROPERTY(QFont pallwynTimestamp MEMBER m_timestamp CONSTANT)
    Q_PROPERTY(QFont pallwynTimer MEMBER m_timer CONSTANT)
    Q_PROPERTY(QFont pallwynStreamBody MEMBER m_streamBody CONSTANT)
    Q_PROPERTY(QFont pallwynStreamNote MEMBER m_streamNote CONSTANT)
    Q_PROPERTY(QFont pallwynHeading MEMBER m_heading CONSTANT)
    Q_PROPERTY(QFont pallwynSectionLabel MEMBER m_sectionLabel CONSTANT)

public:
    // Reads the stored choice (a missing or unknown text reads as System, and nothing is written),
    // resolves isDark and starts following appearance.
    explicit ThemeManager(std::unique_ptr<SystemAppearance> appearance, QObject *parent = nullptr);
    ~ThemeManager() override;

    // The one manager of the application. Made on first use, following the desktop portal on the
    // session bus unless makeShared() made it before.
    static ThemeManager *shared();
    // Makes the shared manager with the given appearance; does nothing when it exists already.
    // The composition and tests call it before anything reads the theme.
    static void makeShared(std::unique_ptr<SystemAppearance> appearance);

    // The QML singleton: the shared manager, owned by C++.
    static ThemeManager *create(QQmlEngine *, QJSEngine *);

    AppTheme::Value appTheme() const { return m_appTheme; }
    // Stores the choice under "appTheme" and resolves isDark, also when the choice is unchanged;
    // appThemeChanged only when it changed.
    void setAppTheme(AppTheme::Value theme);

    bool isDark() const { return m_isDark; }
    // Sets isDark from the choice: Dark true, Light false, System the desktop's appearance.
    // isDarkChanged only when the flag changes.
    Q_INVOKABLE void resolveAppearance();

    const ThemePalette &palette() const { return m_palette; }
    QColor primary() const { return m_palette.primary; }
    QColor secondary() const { return m_palette.secondary; }
    QColor tertiary() const { return m_palette.tertiary; }
    QColor control() const { return m_palette.control; }
    QColor surface() const { return m_palette.surface; }
    QColor contrast() const { return m_palette.contrast; }
    QColor divider() const { return m_palette.divider; }
    QColor hoverFill() const { return m_palette.hoverFill; }
    QColor pressedFill() const { return m_palette.pressedFill; }
    QColor subtleFill() const { return m_palette.subtleFill; }
    QColor pallwynRecording() const { return NamedColors::recording(); }
    QColor pallwynGreen() const { return NamedColors::green(); }
    QColor pallwynAgent() const { return NamedColors::agent(m_isDark); }
    QColor rowHighlight() const { return NamedColors::rowHighlight(); }
    QColor rowHighlightContent() const { return NamedColors::rowHighlightContent(); }

    // The system font at size (in the views' logical pixels, fractions kept) and weight
    // (QFont::Weight, QML's Font.Normal ... Font.Bold); monospaced picks its monospaced design.
    Q_INVOKABLE QFont systemFont(qreal size, int weight = QFont::Normal, bool monospaced = false) const;

    // font with spacing points between letters and, when allUppercase, shown in capitals
    // (the text itself unchanged): the section labels' look.
    Q_INVOKABLE QFont spacedFont(const QFont &font, qreal spacing, bool allUppercase = false) const;

signals:
    // Emitted on the main thread.
    void appThemeChanged();
    void isDarkChanged();

private:
    void setDark(bool isDark);

    std::unique_ptr<SystemAppearance> m_appearance;
    AppTheme::Value m_appTheme = AppTheme::System;
    bool m_isDark = true;
    ThemePalette m_palette;
    QFont m_body;
    QFont m_timestamp;
    QFont m_timer;
    QFont m_streamBody;
    QFont m_streamNote;
    QFont m_heading;
    QFont m_sectionLabel;
};
