#pragma once

#include "App/PanelGeometry.h"
#include "Models/Pill/PillSize.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSizeF>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class AppState;
class FloatingPanel;
class QQmlEngine;

// Owns the floating panel, hosts the root view (PillContentView) in it and turns the root view's
// requests (show or hide a page, a size class, note input, close) into the panel's exact size,
// corner radius and position; remembers where the user left the panel when it is hidden; restyles
// the panel when the theme turns dark or light. Sizes and positions are worked out in the lower-left
// coordinates of PanelGeometry and flipped to Qt's only when the panel's frame is read or set.
//
// The frame always fits the page shown: after a page leaves, and after Escape, the panel takes the
// frame of the page that the application state now shows (PillRouter's choice), and a pill's frame
// only while a pill is shown. Each frame, a form of the pill or a page (the note input among
// them), is put at the pill's place, the top-left corner where the user left the panel, and moved in
// from whichever edge it would cross, so that it lies wholly on a screen and its controls are
// within reach. The place itself stays where the user put it: the collapsed pill comes back there,
// as near as the screen allows, when a wider form or a page leaves, and at the next start.
//
// The root view is a QML item with a required property `appState` and these signals, one for each
// of the controller's actions: toggleExpand(), showSettings(), hideSettings(), showExport(),
// hideExport(), resize(int size) with a PillContentView::PillSize, close(), and optionally
// inputModeChanged(bool inputMode). Its implicit size is its fitting size.
//
// Main thread only; signals and timers run there.
class PanelController : public QObject
{
    Q_OBJECT

public:
    using PillSize = PillContentView::PillSize;
    // Reads the theme's resolved dark flag; polled every 0.1 s while a panel exists.
    using ThemeReader = std::function<bool()>;

    static constexpr std::chrono::milliseconds themePollInterval{100};
    inline static const QString positionKey = QStringLiteral("panelPosition");

    // rootView: the QML document of the root view; by default the module's PillContentView.
    PanelController(AppState &appState, QQmlEngine &engine, ThemeReader isDark, QUrl rootView = {},
                    QObject *parent = nullptr);
    ~PanelController() override;

    // Makes the panel (replacing an earlier one), its root view and the theme poll; does not show it.
    void createPanel();
    // Creates the panel when there is none, then shows it in front without taking the focus.
    void orderFront();
    // Stores the origin of the collapsed pill at the pill's place under "panelPosition", then hides
    // the panel.
    void hidePanel();
    // Leaves the expanded pill (the Escape key).
    void collapse();

    FloatingPanel *panel() const { return m_panel.get(); }
    QQuickItem *hostingView() const { return m_hostingView; }
    bool isInInputMode() const { return m_isInInputMode; }
    // The panel's frame in PanelGeometry's lower-left coordinates.
    QRectF panelFrame() const;

public slots:
    // The root view's actions.
    void onToggleExpand();
    void onShowSettings();
    void onHideSettings();
    void onShowExport();
    void onHideExport();
    void onResize(int size);
    void onClose();
    void onInputModeChanged(bool inputMode);

private:
    QQuickItem *createRootView();
    // The size class of the page the application state shows now.
    PillSize pageShown() const;
    void fit(PillSize size);
    void autoResizeForPill(PillSize size);
    void measurePill();
    void resizePanel(QSizeF size, bool resizable, bool verticalOnly);
    void setCornerRadius(qreal radius);
    // The pill's place, taken from the panel where the user has moved it since its frame was set.
    QPointF pillPlace();
    // The frame of this size at the pill's place, kept on the screen.
    QRectF frameAtPlace(QSizeF size);
    void setPanelFrame(const QRectF &frame);
    std::optional<QPointF> savedPosition() const;
    QPointF defaultPosition(QSizeF size) const;
    QPointF centeredPosition(QSizeF size) const;
    void enterInputModeTransition();
    void pollTheme();
    LayoutMode layout() const;

    AppState &m_appState;
    QQmlEngine &m_engine;
    ThemeReader m_isDark;
    QUrl m_rootView;
    std::unique_ptr<FloatingPanel> m_panel;
    QPointer<QQuickItem> m_hostingView;
    QTimer m_themeObservation;
    bool m_lastIsDark = false;
    bool m_isInInputMode = false;
    // The pill's own place (its top-left corner), and the frame set last in Qt's coordinates: a
    // frame whose top-left corner differs from it was moved by the user, whose place it then is.
    QPointF m_place;
    QRect m_frameSet;
};
