#pragma once

#include <QAction>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class AppState;
class QMenu;
class QSystemTrayIcon;

// The tray icon and its menu: the session entry ("Start Session" or "Stop Session", retitled each
// time the menu opens), a separator and "Quit Pallwyn". Clicking the icon opens the same menu.
// Where the desktop has no tray the application runs on with its panel and shortcuts; that is
// logged once, and the icon appears should a tray come up later. A session error raised while
// nothing records (a start that failed, a stop whose end could not be written, a move that failed)
// is told as the icon's message: the idle pill has no room for the panel's banner. The quit entry's
// key (Ctrl+Q) quits with the menu open or the keyboard in the panel. Main thread only.
class StatusBarController : public QObject
{
    Q_OBJECT

public:
    // The icon's picture, drawn in one colour.
    inline static const QString iconResource = QStringLiteral(":/Pallwyn/App/MenuBarIcon.svg");

    // onStartSession: the session entry's action, whatever the entry says.
    StatusBarController(AppState &appState, std::function<void()> onStartSession, QObject *parent = nullptr);
    ~StatusBarController() override;

    void updateSessionMenuTitle();

    QSystemTrayIcon *statusItem() const { return m_statusItem.get(); }
    QMenu *menu() const { return m_menu.get(); }
    QAction *sessionItem() const { return m_sessionItem; }
    QAction *quitItem() const { return m_quitItem; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupMenu();
    void startSessionAction();
    void menuWillOpen();
    void showSessionErrorWhileIdle();

    AppState &m_appState;
    std::function<void()> m_onStartSession;
    std::unique_ptr<QSystemTrayIcon> m_statusItem;
    std::unique_ptr<QMenu> m_menu;
    QPointer<QAction> m_sessionItem;
    QPointer<QAction> m_quitItem;
};
