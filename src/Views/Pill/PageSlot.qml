import QtQuick
import Pallwyn

// A full-panel page of the settings, export and onboarding pages, loaded by its file (relative to
// this folder). A page that has an appState property is given the application state. Its
// dismissed() (settings, export) or completed() (onboarding) signal is passed on. A page file that
// is not there shows nothing; the size report of its class is the router's all the same.
Loader {
    id: slot

    required property AppState appState
    // The page's file, relative to this folder, e.g. "../Session/SettingsView.qml".
    required property string page

    signal dismissed()
    signal completed()

    source: Qt.resolvedUrl(page)

    onLoaded: {
        if ("appState" in item)
            item.appState = slot.appState
    }

    Connections {
        target: slot.item
        ignoreUnknownSignals: true
        function onDismissed() { slot.dismissed() }
        function onCompleted() { slot.completed() }
    }
}
