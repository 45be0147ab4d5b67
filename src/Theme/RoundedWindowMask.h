#pragma once

#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QSize>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

// Cuts a window to its rounded rectangle (the window's whole size, its corners rounded by
// cornerRadius) while no compositing manager runs. Without one, what the window leaves clear
// outside its round corners shows black; cut away, those pixels show what lies beneath instead.
// With a compositing manager the window has no cut, and its corners are clear as drawn. Follows
// the window's size, the radius, the device pixel ratio of its screen and the compositing manager
// (DesktopCompositing) as it starts or stops, and applies again when the window gets its native
// surface. Main thread only.
//
//   RoundedWindowMask { window: cardWindow; cornerRadius: 10 }
class RoundedWindowMask : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)

public:
    explicit RoundedWindowMask(QObject *parent = nullptr);

    QWindow *window() const { return m_window; }
    void setWindow(QWindow *window);
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);

    // The pixels of a rectangle of size whose corners are rounded by radius (at most half the
    // shorter side), for a window that counts devicePixelRatio device pixels to its pixel: a pixel
    // belongs to it when the centre of each device pixel it becomes lies inside, as a filled
    // shape's pixels are counted. At a ratio of 1, when its own centre does; at a ratio that is not
    // a whole number, when its outer corner does (its device pixels depend on rounding).
    static QRegion roundedRegion(QSize size, qreal radius, qreal devicePixelRatio = 1);

signals:
    // Emitted on the main thread.
    void windowChanged();
    void cornerRadiusChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What the cut was made for; nothing is sent to the window system while it stays the same.
    struct Applied
    {
        bool cut = false;
        QSize size;
        qreal radius = 0;
        qreal devicePixelRatio = 0;
        bool operator==(const Applied &) const = default;
    };

    void apply();
    void applyAnew();

    QPointer<QWindow> m_window;
    qreal m_cornerRadius = 0;
    Applied m_applied;
};
