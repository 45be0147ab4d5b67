#include "App/FloatingPanel.h"

#include "App/PanelBackground.h"
#include "App/PanelGeometry.h"
#include "Platform/WindowHints.h"
#include "Theme/RoundedWindowMask.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

namespace {

// How far inside the edge a press starts a resize of a resizable panel.
constexpr qreal resizeMargin = 5;

// The materials' own colour under the tint. The desktop's blur has no X11 counterpart, so these
// keep the panel readable over busy windows.
QColor materialColor(FloatingPanel::Material material)
{
    return material == FloatingPanel::Material::hudWindow ? QColor::fromRgbF(30 / 255.0, 30 / 255.0, 30 / 255.0, 0.55)
                                                          : QColor::fromRgbF(240 / 255.0, 240 / 255.0, 240 / 255.0, 0.6);
}

// Qt's ceiling for a window's size, which stands for "no maximum".
constexpr int largestWindowSize = (1 << 24) - 1;

QSize limitSize(QSizeF size)
{
    const auto clamp = [](qreal value) { return int(std::min<qreal>(value, largestWindowSize)); };
    return {clamp(size.width()), clamp(size.height())};
}

} // namespace

FloatingPanel::FloatingPanel(const QRect &frame, bool isDark)
{
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Shown without taking the focus from the application in front (Qt's xcb backend reads this).
    setProperty("_q_showWithoutActivating", true);
    QSurfaceFormat surface = format();
    surface.setAlphaBufferSize(8);
    setFormat(surface);
    setColor(Qt::transparent);
    setGeometry(frame);
    m_shape = new RoundedWindowMask(this);
    m_shape->setWindow(this);
    buildLayers();
    updateTheme(isDark);
}

FloatingPanel::~FloatingPanel() = default;

void FloatingPanel::buildLayers()
{
    m_effectView = new PanelBackground(contentItem());
    m_tint = new PanelBackground(m_effectView);
    m_contentView = new QQuickItem(m_effectView);
    m_border = new PanelBackground(m_effectView);
    // Every layer and the content view fill the window, from the moment its size is set (the
    // content item only follows once the window is shown).
    const auto fill = [this] { sizeLayers(QSizeF(width(), height())); };
    connect(this, &QWindow::widthChanged, this, fill);
    connect(this, &QWindow::heightChanged, this, fill);
    fill();
    setCornerRadius(m_cornerRadius);
}

void FloatingPanel::sizeLayers(QSizeF size)
{
    for (QQuickItem *layer : {static_cast<QQuickItem *>(m_effectView), static_cast<QQuickItem *>(m_tint), m_contentView,
                              static_cast<QQuickItem *>(m_border)})
        layer->setSize(size);
}

void FloatingPanel::setFrame(const QRect &frame)
{
    // The frame of another page (Escape, a shortcut, a session started or stopped meanwhile) ends a
    // drag of the one before: the pointer's next move would give it that page's frame again.
    m_manualDrag.reset();
    setGeometry(frame);
    sizeLayers(frame.size());
}

QQuickItem *FloatingPanel::visualEffectView() const
{
    return m_effectView;
}

QQuickItem *FloatingPanel::tintOverlay() const
{
    return m_tint;
}

QColor FloatingPanel::tintColor() const
{
    return m_isDark ? QColor::fromRgbF(24 / 255.0, 24 / 255.0, 24 / 255.0, 0.77) : QColor::fromRgbF(1, 1, 1, 0.6);
}

QColor FloatingPanel::borderColor() const
{
    return m_isDark ? QColor::fromRgbF(1, 1, 1, 0.1) : QColor::fromRgbF(0, 0, 0, 0.1);
}

void FloatingPanel::updateTheme(bool isDark)
{
    m_isDark = isDark;
    m_material = isDark ? Material::hudWindow : Material::fullScreenUI;
    m_effectView->setFillColor(materialColor(m_material));
    m_tint->setFillColor(tintColor());
    m_border->setBorder(borderColor(), borderWidth);
    emit themeChanged();
}

void FloatingPanel::setResizable(bool resizable, std::optional<qreal> fixedWidth, LayoutMode layout)
{
    const PanelGeometry::SizeLimits limits = PanelGeometry::sizeLimits(resizable, fixedWidth, layout);
    setMinimumSize(limitSize(limits.minimum));
    setMaximumSize(limitSize(limits.maximum));
    if (m_resizable != resizable) {
        m_resizable = resizable;
        emit resizableChanged();
    }
}

void FloatingPanel::setCornerRadius(qreal radius)
{
    for (PanelBackground *layer : {m_effectView, m_tint, m_border})
        layer->setRadius(radius);
    m_shape->setCornerRadius(radius);
    if (radius == m_cornerRadius)
        return;
    m_cornerRadius = radius;
    emit cornerRadiusChanged();
}

void FloatingPanel::showEvent(QShowEvent *event)
{
    // Sent before the window is mapped: the window manager reads the hints at the mapping.
    WindowHints::keepOnAllDesktopsAndOffTaskbar(this);
    QQuickWindow::showEvent(event);
}

Qt::Edges FloatingPanel::edgesAt(QPointF position) const
{
    Qt::Edges edges;
    if (!m_resizable)
        return edges;
    if (position.x() < resizeMargin)
        edges |= Qt::LeftEdge;
    if (position.x() >= width() - resizeMargin)
        edges |= Qt::RightEdge;
    if (position.y() < resizeMargin)
        edges |= Qt::TopEdge;
    if (position.y() >= height() - resizeMargin)
        edges |= Qt::BottomEdge;
    return edges;
}

void FloatingPanel::mousePressEvent(QMouseEvent *event)
{
    m_manualDrag.reset();
    const Qt::Edges edges = event->button() == Qt::LeftButton ? edgesAt(event->position()) : Qt::Edges();
    if (edges) {
        event->accept();
        if (!startSystemResize(edges))
            m_manualDrag = ManualDrag{edges, event->globalPosition().toPoint(), geometry()};
        return;
    }
    QQuickWindow::mousePressEvent(event);
}

bool FloatingPanel::event(QEvent *event)
{
    // Qt Quick calls the mouse handlers above before its items have seen the event: whether an
    // item took a press is known only once the window has delivered it.
    const bool handled = QQuickWindow::event(event);
    if (event->type() == QEvent::MouseButtonPress)
        moveIfBackgroundPressed(*static_cast<QMouseEvent *>(event));
    return handled;
}

void FloatingPanel::moveIfBackgroundPressed(QMouseEvent &press)
{
    if (press.button() != Qt::LeftButton)
        return;
    const QEventPoint &point = press.points().first();
    // A press at the edges of a resizable panel resizes it, whatever lies under it: what the items
    // took of the press is taken back, so that none of them scrolls, selects or clicks while the
    // edge is dragged. (The items have made the press's position their own by now; only its scene
    // position is still the window's.)
    if (edgesAt(press.scenePosition())) {
        press.setExclusiveGrabber(point, nullptr);
        press.clearPassiveGrabbers(point);
        return;
    }
    // A press that no item grabbed landed on the background: it moves the panel. One that an item
    // took (a text selected by dragging, a button, a card's trigger) leaves it where it is. A list
    // or a page body takes every press to scroll on a drag, as on a touch screen; with a mouse it
    // scrolls by the wheel, and its empty part is background like the rest: its press is taken
    // back, so that it does not wait for a release that the move takes.
    if (!press.passiveGrabbers(point).isEmpty())
        return;
    if (QObject *grabber = press.exclusiveGrabber(point)) {
        if (!grabber->inherits("QQuickFlickable"))
            return;
        press.setExclusiveGrabber(point, nullptr);
    }
    if (!startSystemMove())
        m_manualDrag = ManualDrag{{}, press.globalPosition().toPoint(), geometry()};
}

void FloatingPanel::mouseMoveEvent(QMouseEvent *event)
{
    if (m_manualDrag && (event->buttons() & Qt::LeftButton)) {
        followManualDrag(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    QQuickWindow::mouseMoveEvent(event);
}

void FloatingPanel::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_manualDrag) {
        m_manualDrag.reset();
        event->accept();
        return;
    }
    QQuickWindow::mouseReleaseEvent(event);
}

void FloatingPanel::followManualDrag(QPoint global)
{
    const QPoint delta = global - m_manualDrag->pressGlobal;
    QRect frame = m_manualDrag->startFrame;
    const Qt::Edges edges = m_manualDrag->edges;
    if (!edges) {
        setPosition(frame.topLeft() + delta);
        return;
    }
    const QSize minimum = minimumSize();
    const QSize maximum = maximumSize();
    const auto clampWidth = [&](int w) { return std::clamp(w, minimum.width(), maximum.width()); };
    const auto clampHeight = [&](int h) { return std::clamp(h, minimum.height(), maximum.height()); };
    if (edges & Qt::LeftEdge)
        frame.setLeft(frame.right() + 1 - clampWidth(frame.width() - delta.x()));
    if (edges & Qt::RightEdge)
        frame.setWidth(clampWidth(frame.width() + delta.x()));
    if (edges & Qt::TopEdge)
        frame.setTop(frame.bottom() + 1 - clampHeight(frame.height() - delta.y()));
    if (edges & Qt::BottomEdge)
        frame.setHeight(clampHeight(frame.height() + delta.y()));
    setGeometry(frame);
}
