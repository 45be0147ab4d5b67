import QtQuick
import Pallwyn

// The one view the floating panel hosts. It shows exactly one page, chosen from the application
// state (onboarding, settings, export, the end-of-session sheet, the expanded or the collapsed
// recording pill, the idle pill), and tells the panel controller which size class the panel must
// take. The page and the size reports come from the router, which reads the state once its
// operations have settled, so no page flashes by between two of their steps.
//
// The panel controller's actions are the view's signals; the view never sets the panel's frame.
//
//   PillContentView {
//       appState: state
//       onResize: size => controller.fit(size)
//       onShowSettings: controller.showSettings()
//   }
Item {
    id: root

    required property AppState appState
    // The panel's size, which the pages fill.
    implicitWidth: pageLoader.implicitWidth
    implicitHeight: pageLoader.implicitHeight

    // Held for the panel controller; no page raises it.
    signal toggleExpand()
    signal showSettings()
    signal hideSettings()
    signal showExport()
    signal hideExport()
    // A size class (PillSize) for the panel to take at once.
    signal resize(int size)
    // Held for the panel controller; no page raises it.
    signal close()
    // The collapsed pill's note input opened (true) or closed (false).
    signal inputModeChanged(bool isInputMode)

    PillRouter {
        id: router
        appState: root.appState
        onSizeReported: size => root.resize(size)
    }

    Loader {
        id: pageLoader
        objectName: "page"
        anchors.fill: parent
        sourceComponent: {
            switch (router.page) {
            case PillRouter.Onboarding: return onboardingPage
            case PillRouter.Settings: return settingsPage
            case PillRouter.ExportView: return exportPage
            case PillRouter.RenameSheet: return renameSheet
            case PillRouter.ExpandedRecording: return expandedPill
            case PillRouter.CollapsedRecording: return collapsedPill
            default: return idlePill
            }
        }
    }

    // The pages below reach this file's ids from inside their components, which the lint of Qt 6.4
    // does not follow. Binding them (pragma ComponentBehavior: Bound) would, but Qt 6.4's Loader
    // and a list's footer cannot create a bound component, so that check is off here.
    // qmllint disable unqualified
    Component {
        id: onboardingPage
        OnboardingView {
            appState: root.appState
            onCompleted: router.completeOnboarding()
        }
    }

    Component {
        id: settingsPage
        SettingsView {
            appState: root.appState
            onDismissed: root.hideSettings()
        }
    }

    Component {
        id: exportPage
        ExportView {
            appState: root.appState
            onDismissed: root.hideExport()
        }
    }

    Component {
        id: renameSheet
        RenameSessionSheet {
            appState: root.appState
        }
    }

    Component {
        id: expandedPill
        ExpandedPillView {
            appState: root.appState
            layoutMode: root.appState.layoutMode
            hasSettings: true
            onCollapse: router.collapseRecordingPill()
            onSettings: root.showSettings()
        }
    }

    Component {
        id: collapsedPill
        CollapsedPillView {
            appState: root.appState
            layoutMode: root.appState.layoutMode
            onExpand: router.expandRecordingPill()
            onScreenshot: root.appState.captureFullScreenshot()
            onResizeNeeded: router.noteHeightChanged()
            onInputModeChanged: isInputMode => root.inputModeChanged(isInputMode)
            onStop: root.appState.stopSession()
        }
    }

    Component {
        id: idlePill
        IdlePillView {
            appState: root.appState
            layoutMode: root.appState.layoutMode
            expanded: root.appState.isPillExpanded
            // "Untitled" is stored as it stands, never looked up.
            onStart: root.appState.startSession("Untitled", "Untitled")
            onSettings: root.showSettings()
            onOpenFolder: Workspace.openSessionsFolder()
            onShowExport: root.showExport()
            onToggleExpand: router.toggleIdlePill()
        }
    }
    // qmllint enable unqualified
}
