#include "Platform/X11/X11ScreenCapturer.h"

#include "Extensions/MainThread.h"
#include "Platform/Qt/CapturedPicture.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QThreadPool>
#include <QTimer>
#include <memory>

X11ScreenCapturer::X11ScreenCapturer(std::chrono::milliseconds settleTime, QObject *parent)
    : QObject(parent), m_settleTime(settleTime)
{
}

X11ScreenCapturer::~X11ScreenCapturer() = default;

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
    m_ownWindows.hide();
    // Even without a window to hide the completion must come after capture() has returned.
    QTimer::singleShot(m_ownWindows.hidesAny() ? m_settleTime : std::chrono::milliseconds(0), this,
                       &X11ScreenCapturer::grab);
}

void X11ScreenCapturer::grab()
{
    QScreen *screen = screenForPanel();
    QPixmap picture = screen ? screen->grabWindow(0) : QPixmap();
    m_ownWindows.showAgain();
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
        std::optional<QByteArray> png = CapturedPicture::pngOf(image);
        runOnMain(self, [batch, png = std::move(png)] { finish(*batch, png); });
    });
}

void X11ScreenCapturer::finish(std::vector<Completion> &batch, const std::optional<QByteArray> &png)
{
    // The grab lives in memory only: nothing to keep or remove, whatever the completions did.
    for (Completion &done : batch)
        done(png, nullptr);
}
