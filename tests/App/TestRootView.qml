import QtQuick

// A root view for the panel controller's tests: the interface of the real one, no pages. The test
// sets its implicit size (the fitting size) and emits its signals.
Item {
    required property QtObject appState

    signal toggleExpand()
    signal showSettings()
    signal hideSettings()
    signal showExport()
    signal hideExport()
    signal resize(int size)
    signal close()
    signal inputModeChanged(bool inputMode)

    implicitWidth: 216
    implicitHeight: 38
}
