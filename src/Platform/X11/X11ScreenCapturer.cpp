#include "Platform/X11/X11ScreenCapturer.h"

#include "Extensions/MainThread.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QThreadPool>
#include <QTimer>
#include <memory>

namespace {

// Qt's xcb backend maps a window without giving it the focus while this property is set.
const char *const showWithoutActivating = "_q_showWithoutActivating";

std::optional<QByteArray> encodePng(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG") || png.isEmpty())
        return std::nullopt;
    return png;
}

} // namespace

X11ScreenCapturer::X11ScreenCapturer(std::chrono::milliseconds settleTime, QObject *parent)
    : QObject(parent), m_settleTime(settleTime)
{
}

X11ScreenCapturer::~X11ScreenCapturer()
{
    // A grab cut short must not leave the panel hidden.
    showHiddenWindows();
}

QScreen *X11ScreenCapturer::screenForPanel()
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        if (window->inherits("FloatingPanel"))
            return window->screen();
    }
    const QList<QScreen *> screens = QGuiApplication::screens();
    return screens.isEmpty() ? nullptr : screens.first();
}

void X11ScreenCapturer::capture(Completion done)
{
    m_waiting.push_back(std::move(done));
    if (m_grabPending)
        return;
    m_grabPending = true;
    hideOwnWindows();
    // Even without a window to hide the completion must come after capture() has returned.
    QTimer::singleShot(m_hidden.empty() ? std::chrono::milliseconds(0) : m_settleTime, this, &X11ScreenCapturer::grab);
}

void X11ScreenCapturer::hideOwnWindows()
{
    QWindow *focusWindow = QGuiApplication::focusWindow();
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        if (!window->isVisible())
            continue;
        m_hidden.push_back({window, window == focusWindow});
        window->hide();
    }
}

void X11ScreenCapturer::showHiddenWindows()
{
    for (const HiddenWindow &hidden : m_hidden) {
        QWindow *window = hidden.window;
        if (!window || window->isVisible())
            continue;
        const QVariant previous = window->property(showWithoutActivating);
        window->setProperty(showWithoutActivating, !hidden.hadFocus);
        window->show();
        window->setProperty(showWithoutActivating, previous);
        if (hidden.hadFocus)
            window->requestActivate();
    }
    m_hidden.clear();
}

void X11ScreenCapturer::grab()
{
    QScreen *screen = screenForPanel();
    QPixmap picture = screen ? screen->grabWindow(0) : QPixmap();
    showHiddenWindows();
    m_grabPending = false;
    // Requests from now on wait for a grab of their own.
    auto batch = std::make_shared<std::vector<Completion>>(std::move(m_waiting));
    m_waiting.clear();
    if (!screen || picture.isNull()) {
        finish(*batch, std::nullopt);
        return;
    }
    // Encoding a full screen takes tens of milliseconds: off the main thread.
    QImage image = picture.toImage();
    QPointer<X11ScreenCapturer> self(this);
    QThreadPool::globalInstance()->start([self, batch, image = std::move(image)] {
        std::optional<QByteArray> png = encodePng(image);
        runOnMain(self, [batch, png = std::move(png)] { finish(*batch, png); });
    });
}

void X11ScreenCapturer::finish(std::vector<Completion> &batch, const std::optional<QByteArray> &png)
{
    for (Completion &done : batch)
        done(png, nullptr);
}
