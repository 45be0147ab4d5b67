#include "App/PanelController.h"

#include "App/FloatingPanel.h"
#include "Extensions/UserDefaults.h"
#include "Models/AppState.h"
#include "Models/Pill/AppStatePillAccess.h"
#include "Models/Pill/PillRouter.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QScreen>

using namespace PanelGeometry;

namespace {

Q_LOGGING_CATEGORY(lcPanel, "com.pallwyn.app.PanelController")

// The screen layer: Qt's screens in the panel's lower-left coordinates, the primary screen first
// (it is the main screen).
QRectF primaryGeometry()
{
    QScreen *primary = QGuiApplication::primaryScreen();
    return primary ? QRectF(primary->geometry()) : QRectF();
}

QList<ScreenFrames> currentScreens()
{
    QList<QScreen *> screens = QGuiApplication::screens();
    QScreen *primary = QGuiApplication::primaryScreen();
    if (primary && screens.removeOne(primary))
        screens.prepend(primary);
    const QRectF origin = primaryGeometry();
    QList<ScreenFrames> frames;
    for (QScreen *screen : std::as_const(screens))
        frames.append({fromScreen(screen->geometry(), origin), fromScreen(screen->availableGeometry(), origin)});
    return frames;
}

std::optional<qsizetype> mainScreenIndex(const QList<ScreenFrames> &screens)
{
    return screens.isEmpty() ? std::nullopt : std::optional<qsizetype>(0);
}

} // namespace

PanelController::PanelController(AppState &appState, QQmlEngine &engine, ThemeReader isDark, QUrl rootView, QObject *parent)
    : QObject(parent), m_appState(appState), m_engine(engine), m_isDark(std::move(isDark)), m_rootView(std::move(rootView))
{
    m_themeObservation.setInterval(themePollInterval);
    connect(&m_themeObservation, &QTimer::timeout, this, &PanelController::pollTheme);
}

PanelController::~PanelController() = default;

LayoutMode PanelController::layout() const
{
    return m_appState.layoutMode();
}

void PanelController::createPanel()
{
    const bool onboarding = m_appState.showOnboarding();
    QSizeF size;
    QPointF origin;
    if (onboarding) {
        size = *fixedSize(PillSize::onboarding, layout());
        origin = centeredPosition(size);
    } else {
        size = *pillSize(PillSize::collapsedIdle, layout());
        origin = savedPosition().value_or(defaultPosition(size));
    }
    const QRectF wanted(origin, size);
    m_place = PanelGeometry::topLeftOf(wanted);
    const QRect frame = toScreen(keptOnScreen(wanted, currentScreens()), primaryGeometry()).toRect();
    m_themeObservation.stop();
    m_panel = std::make_unique<FloatingPanel>(frame, m_isDark());
    m_panel->setTitle(QStringLiteral("Pallwyn"));
    m_frameSet = m_panel->geometry();
    setCornerRadius(onboarding ? pageCornerRadius : pillCornerRadius);

    QQuickItem *root = createRootView();
    if (root && m_panel->contentView()) {
        QQuickItem *content = m_panel->contentView();
        root->setParent(m_panel.get());
        root->setParentItem(content);
        const auto fill = [root, content] { root->setSize(content->size()); };
        connect(content, &QQuickItem::widthChanged, root, fill);
        connect(content, &QQuickItem::heightChanged, root, fill);
        fill();
    }
    m_hostingView = root;

    m_lastIsDark = m_isDark();
    m_themeObservation.start();
}

QQuickItem *PanelController::createRootView()
{
    QQmlComponent component(&m_engine);
    if (m_rootView.isEmpty())
        component.setData("import Pallwyn\nPillContentView {}\n", QUrl());
    else
        component.loadUrl(m_rootView);
    if (!component.isReady()) {
        qCWarning(lcPanel).noquote() << "The panel's root view did not load:" << component.status() << component.errorString();
        return nullptr;
    }
    QObject *object = component.createWithInitialProperties(
        {{QStringLiteral("appState"), QVariant::fromValue(static_cast<QObject *>(&m_appState))}});
    auto *root = qobject_cast<QQuickItem *>(object);
    if (!root) {
        qCWarning(lcPanel).noquote() << "The panel's root view did not load:" << component.errorString();
        delete object;
        return nullptr;
    }
    // The root view's signals are the controller's actions; the signals are QML's, so by name.
    connect(root, SIGNAL(toggleExpand()), this, SLOT(onToggleExpand()));
    connect(root, SIGNAL(showSettings()), this, SLOT(onShowSettings()));
    connect(root, SIGNAL(hideSettings()), this, SLOT(onHideSettings()));
    connect(root, SIGNAL(showExport()), this, SLOT(onShowExport()));
    connect(root, SIGNAL(hideExport()), this, SLOT(onHideExport()));
    connect(root, SIGNAL(resize(int)), this, SLOT(onResize(int)));
    connect(root, SIGNAL(close()), this, SLOT(onClose()));
    if (root->metaObject()->indexOfSignal("inputModeChanged(bool)") >= 0)
        connect(root, SIGNAL(inputModeChanged(bool)), this, SLOT(onInputModeChanged(bool)));
    return root;
}

void PanelController::orderFront()
{
    if (!m_panel)
        createPanel();
    m_panel->show();
    m_panel->raise();
}

void PanelController::hidePanel()
{
    if (!m_panel)
        return;
    // The collapsed pill's origin at the pill's place, whatever form or page shows: the next start
    // puts the collapsed pill there, where it was put, and not the origin of a taller frame.
    const QRectF collapsed = frameAtPlace(*pillSize(PillSize::collapsedIdle, layout()));
    userDefaults()->setValue(positionKey, storedPosition(collapsed.topLeft()));
    m_panel->hide();
}

void PanelController::collapse()
{
    if (!m_appState.isPillExpanded())
        return;
    m_appState.setIsPillExpanded(false);
    // Escape on a page other than the pills clears the flag and leaves the page its frame.
    const PillSize shown = pageShown();
    if (PillContentView::isPillSize(shown))
        fit(shown);
}

PanelController::PillSize PanelController::pageShown() const
{
    return PillRouter::sizeOfPageShown(AppStatePillAccess::flagsOf(m_appState));
}

QRectF PanelController::panelFrame() const
{
    return m_panel ? fromScreen(m_panel->geometry(), primaryGeometry()) : QRectF();
}

void PanelController::setPanelFrame(const QRectF &frame)
{
    m_panel->setFrame(toScreen(frame, primaryGeometry()).toRect());
    m_frameSet = m_panel->geometry();
}

QPointF PanelController::pillPlace()
{
    // Only a move of the top-left corner is a new place: a page made smaller by its lower or right
    // edge still belongs to the pill's place, also where it had to be moved in.
    if (m_panel->geometry().topLeft() != m_frameSet.topLeft())
        m_place = PanelGeometry::topLeftOf(panelFrame());
    return m_place;
}

QRectF PanelController::frameAtPlace(QSizeF size)
{
    return keptOnScreen(frameBelow(pillPlace(), size), currentScreens());
}

std::optional<QPointF> PanelController::savedPosition() const
{
    return PanelGeometry::savedPosition(userDefaults()->value(positionKey), currentScreens());
}

QPointF PanelController::defaultPosition(QSizeF size) const
{
    const QList<ScreenFrames> screens = currentScreens();
    const QPointF mouse = pointFromScreen(QCursor::pos(), primaryGeometry());
    return PanelGeometry::defaultPosition(size, screens, mouse, mainScreenIndex(screens));
}

QPointF PanelController::centeredPosition(QSizeF size) const
{
    const QList<ScreenFrames> screens = currentScreens();
    return PanelGeometry::centeredPosition(size, screens, mainScreenIndex(screens));
}

void PanelController::setCornerRadius(qreal radius)
{
    if (m_panel)
        m_panel->setCornerRadius(radius);
}

void PanelController::resizePanel(QSizeF size, bool resizable, bool verticalOnly)
{
    if (!m_panel)
        return;
    m_panel->setResizable(resizable, verticalOnly ? std::optional<qreal>(size.width()) : std::nullopt, layout());
    if (isSameSize(panelFrame().size(), size))
        return;
    setPanelFrame(frameAtPlace(size));
}

void PanelController::autoResizeForPill(PillSize size)
{
    if (!m_isInInputMode) {
        resizePanel(*pillSize(size, layout()), false, false);
        return;
    }
    // Two turns of the event loop: the root view lays out the note's new content first.
    QPointer<PanelController> self(this);
    QMetaObject::invokeMethod(this, [self] {
        QMetaObject::invokeMethod(self, [self] {
            if (self)
                self->measurePill();
        }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void PanelController::measurePill()
{
    // The page may have changed in the two turns; a pill is measured only while one is shown.
    if (!m_hostingView || !PillContentView::isPillSize(pageShown()))
        return;
    const QSizeF fitting(m_hostingView->implicitWidth(), m_hostingView->implicitHeight());
    resizePanel(fittedPillSize(fitting, m_isInInputMode, layout()), false, false);
}

void PanelController::enterInputModeTransition()
{
    autoResizeForPill(m_appState.isRecording() ? PillSize::recordingMini : PillSize::collapsedIdle);
}

void PanelController::onToggleExpand()
{
    m_appState.setIsPillExpanded(!m_appState.isPillExpanded());
    fit(pageShown());
}

void PanelController::onShowSettings()
{
    m_appState.setShowSettings(true);
    setCornerRadius(pageCornerRadius);
    resizePanel(*fixedSize(PillSize::settings, layout()), true, true);
}

// The page that shows next may be another than a pill: the export page below the settings, the
// end-of-session sheet of a session stopped meanwhile, or the recording pill of one started.
void PanelController::onHideSettings()
{
    m_appState.setShowSettings(false);
    fit(pageShown());
}

void PanelController::onShowExport()
{
    m_appState.setShowExportView(true);
    setCornerRadius(pageCornerRadius);
    resizePanel(*fixedSize(PillSize::exportView, layout()), true, true);
}

void PanelController::onHideExport()
{
    m_appState.setShowExportView(false);
    fit(pageShown());
}

void PanelController::onResize(int reported)
{
    if (reported < int(PillSize::collapsedIdle) || reported > int(PillSize::onboarding))
        return;
    fit(PillSize(reported));
}

void PanelController::fit(PillSize size)
{
    // A size class other than the recording pill's is another page's: the pill that owned the note
    // input has been replaced (it says nothing then), and it comes back with its input closed.
    if (size != PillSize::recordingMini)
        m_isInInputMode = false;
    setCornerRadius(cornerRadius(size));
    if (PillContentView::isPillSize(size)) {
        autoResizeForPill(size);
        return;
    }
    const bool resizable = size == PillSize::expanded || size == PillSize::settings || size == PillSize::exportView;
    const bool widthFixed = size == PillSize::settings || size == PillSize::exportView;
    resizePanel(*fixedSize(size, layout()), resizable, widthFixed);
}

void PanelController::onClose()
{
    hidePanel();
}

void PanelController::onInputModeChanged(bool inputMode)
{
    m_isInInputMode = inputMode;
    if (inputMode) {
        setCornerRadius(pageCornerRadius);
        resizePanel(inputModeBaseSize, false, false);
        return;
    }
    setCornerRadius(pillCornerRadius);
    enterInputModeTransition();
}

void PanelController::pollTheme()
{
    if (!m_panel)
        return;
    const bool isDark = m_isDark();
    if (isDark != m_lastIsDark)
        m_panel->updateTheme(isDark);
    m_lastIsDark = isDark;
}
