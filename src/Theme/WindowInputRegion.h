#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

// Limits the presses a window takes to region (in the window's own coordinates): presses elsewhere
// in it pass through to whatever lies beneath, while all of the window is still drawn. A dropdown
// card's window leaves room around the card for its shadow; a press on that shadow then reaches the
// panel under it (which closes the card) or another program, as if the card cast no shadow. Applied
// whenever the region changes and whenever the window gets its native surface. Where the window
// system has no input shapes (the offscreen platform), the whole window takes presses. Main thread
// only.
//
//   WindowInputRegion { window: cardWindow; region: Qt.rect(32, 4, card.width, card.height) }
class WindowInputRegion : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(QRectF region READ region WRITE setRegion NOTIFY regionChanged)

public:
    explicit WindowInputRegion(QObject *parent = nullptr);

    QWindow *window() const { return m_window; }
    void setWindow(QWindow *window);
    QRectF region() const { return m_region; }
    void setRegion(const QRectF &region);

signals:
    // Emitted on the main thread.
    void windowChanged();
    void regionChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply();

    QPointer<QWindow> m_window;
    QRectF m_region;
};
