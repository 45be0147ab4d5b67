#include "App/StatusBarController.h"

#include "Models/AppState.h"

#include <QCoreApplication>
#include <QCursor>
#include <QIcon>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMenu>
#include <QQuickWindow>
#include <QSystemTrayIcon>

namespace {

Q_LOGGING_CATEGORY(lcStatusBar, "com.pallwyn.app.StatusBarController")

QIcon menuBarIcon()
{
    QIcon icon(StatusBarController::iconResource);
    // A picture that did not load leaves the icon without one.
    if (icon.availableSizes().isEmpty() && icon.pixmap(18, 18).isNull())
        return {};
    return icon;
}

} // namespace

StatusBarController::StatusBarController(AppState &appState, std::function<void()> onStartSession, QObject *parent)
    : QObject(parent), m_appState(appState), m_onStartSession(std::move(onStartSession))
{
    m_statusItem = std::make_unique<QSystemTrayIcon>();
    m_statusItem->setIcon(menuBarIcon());
    m_statusItem->setToolTip(QStringLiteral("Pallwyn"));
    setupMenu();
    // A click on the icon opens the menu too, as the context menu does.
    connect(m_statusItem.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            m_menu->popup(QCursor::pos());
    });
    connect(&m_appState, &AppState::sessionErrorChanged, this, &StatusBarController::showSessionErrorWhileIdle);
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        qCWarning(lcStatusBar) << "The desktop shows no system tray: Pallwyn runs on with its panel and keyboard shortcuts";
    m_statusItem->show();
}

StatusBarController::~StatusBarController() = default;

void StatusBarController::setupMenu()
{
    m_menu = std::make_unique<QMenu>();
    connect(m_menu.get(), &QMenu::aboutToShow, this, &StatusBarController::menuWillOpen);

    m_sessionItem = m_menu->addAction(QString());
    connect(m_sessionItem, &QAction::triggered, this, &StatusBarController::startSessionAction);
    updateSessionMenuTitle();

    m_menu->addSeparator();

    m_quitItem = m_menu->addAction(m_appState.L(QStringLiteral("Quit Pallwyn")));
    m_quitItem->setShortcut(QKeySequence::Quit);
    connect(m_quitItem, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    // The key the entry shows: a shortcut of an action that only a popup menu holds never fires,
    // and Qt Quick windows have no widget shortcuts at all, so the keys are watched here.
    qApp->installEventFilter(this);

    m_statusItem->setContextMenu(m_menu.get());
}

// The quit entry's key, pressed in the open menu or in the panel (or another of the application's
// Qt Quick windows, or a menu the panel opened, such as a note field's), chooses the entry.
bool StatusBarController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !(qobject_cast<QMenu *>(watched) || qobject_cast<QQuickWindow *>(watched)))
        return false;
    if (!static_cast<QKeyEvent *>(event)->matches(QKeySequence::Quit) || !m_quitItem)
        return false;
    m_menu->hide();
    m_quitItem->trigger();
    return true;
}

void StatusBarController::updateSessionMenuTitle()
{
    m_sessionItem->setText(m_appState.L(m_appState.isRecording() ? QStringLiteral("Stop Session")
                                                                  : QStringLiteral("Start Session")));
}

void StatusBarController::menuWillOpen()
{
    updateSessionMenuTitle();
}

void StatusBarController::startSessionAction()
{
    if (m_onStartSession)
        m_onStartSession();
}

// While recording, the panel's banner shows the error; the text is shown unchanged, as there.
void StatusBarController::showSessionErrorWhileIdle()
{
    const QString error = m_appState.sessionError();
    if (error.isEmpty() || m_appState.isRecording())
        return;
    m_statusItem->showMessage(QStringLiteral("Pallwyn"), error, QSystemTrayIcon::Warning);
}
