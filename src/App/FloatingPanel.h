#pragma once

#include "Models/LayoutMode.h"

#include <QColor>
#include <QPoint>
#include <QPointer>
#include <QQuickWindow>
#include <QRect>
#include <optional>

class PanelBackground;
class RoundedWindowMask;

// The application's one window: a small frameless panel that floats above other windows on every
// virtual desktop, stays out of the task bar, appears without taking the focus from the
// application in front, and takes the keyboard when the user clicks into one of its text fields.
// Its rounded, translucent background follows the dark or light theme; the root view's items go
// into contentView(), between the background and the hairline border. Dragging the background
// moves the panel; while resizable, dragging its edges resizes it within the limits. Its corners
// are clear where a compositing manager runs; without one the window is cut to its rounded shape,
// which would otherwise show black there. Main thread only.
class FloatingPanel : public QQuickWindow
{
    Q_OBJECT
    Q_PROPERTY(bool isDark READ isDark NOTIFY themeChanged)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius NOTIFY cornerRadiusChanged)
    Q_PROPERTY(bool resizable READ isResizable NOTIFY resizableChanged)

public:
    // Stands in for the blurred material behind the tint, which X11 does not have.
    enum class Material { hudWindow, fullScreenUI };
    Q_ENUM(Material)

    static constexpr qreal borderWidth = 0.75;

    // frame: in Qt's screen coordinates. isDark: the theme to start with.
    FloatingPanel(const QRect &frame, bool isDark);
    ~FloatingPanel() override;

    // The dark or light look: material, tint, border colour and the palette of the window, at once.
    void updateTheme(bool isDark);
    bool isDark() const { return m_isDark; }
    Material material() const { return m_material; }
    QColor tintColor() const;
    QColor borderColor() const;

    // Resizable: the user may drag the edges, within the width given and 300 to 900 high, or
    // without one within the expanded page's limits for the layout (PanelGeometry::sizeLimits).
    // Not resizable: no limits, and no edge dragging.
    void setResizable(bool resizable, std::optional<qreal> fixedWidth, LayoutMode layout);
    bool isResizable() const { return m_resizable; }

    // Takes this frame (Qt's screen coordinates), and gives its size to the layers and the content
    // view at once: the root view lays its page out in the new frame at the next frame drawn, not
    // only once the window system has confirmed the change. A move or resize that the user is dragging
    // ends there: the pointer moves the panel no further until it is pressed again.
    void setFrame(const QRect &frame);

    // Applied at once, without animation.
    void setCornerRadius(qreal radius);
    qreal cornerRadius() const { return m_cornerRadius; }

    // The layers of the background, back to front: the material with its border, the tint; the
    // content view between them and the border holds the root view.
    QQuickItem *visualEffectView() const;
    QQuickItem *tintOverlay() const;
    QQuickItem *contentView() const { return m_contentView; }

signals:
    void themeChanged();
    void cornerRadiusChanged();
    void resizableChanged();

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // A drag that the window manager could not take over: the panel follows the pointer itself.
    struct ManualDrag
    {
        Qt::Edges edges; // none: a move
        QPoint pressGlobal;
        QRect startFrame;
    };

    void buildLayers();
    void sizeLayers(QSizeF size);
    Qt::Edges edgesAt(QPointF position) const;
    void moveIfBackgroundPressed(QMouseEvent &press);
    void followManualDrag(QPoint global);

    bool m_isDark = true;
    Material m_material = Material::hudWindow;
    qreal m_cornerRadius = 14;
    bool m_resizable = false;
    PanelBackground *m_effectView = nullptr;
    PanelBackground *m_tint = nullptr;
    QQuickItem *m_contentView = nullptr;
    PanelBackground *m_border = nullptr;
    RoundedWindowMask *m_shape = nullptr;
    std::optional<ManualDrag> m_manualDrag;
};
