import QtQuick
import Pallwyn

// A full-panel page of the settings, export and onboarding pages, loaded by its file (relative to
// this folder) with the application state. The page's dismiss() (settings, export) or complete()
// (onboarding) signal is passed on as dismissed or completed. A page file that is not there shows
// nothing; the size report of its class is the router's all the same.
Loader {
    id: slot

    required property AppState appState
    // The page's file, relative to this folder, e.g. "../Session/SettingsView.qml".
    required property string page

    signal dismissed()
    signal completed()

    Component.onCompleted: setSource(Qt.resolvedUrl(page), { appState: slot.appState })

    Connections {
        target: slot.item
        ignoreUnknownSignals: true
        function onDismiss() { slot.dismissed() }
        function onComplete() { slot.completed() }
    }
}
