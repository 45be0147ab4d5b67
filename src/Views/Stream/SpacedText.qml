import QtQuick

// Wrapped text with extra space between its lines (not above the first nor below the last). An
// empty text keeps the height of one line.
Item {
    id: spaced

    property alias text: label.text
    property alias font: label.font
    property alias color: label.color
    property alias horizontalAlignment: label.horizontalAlignment
    property real lineSpacing: 0
    // The widest line, for a caller that sizes itself to its text.
    readonly property real contentWidth: label.contentWidth

    implicitWidth: label.implicitWidth
    height: Math.max(label.lineCount, 1) * metrics.height + Math.max(label.lineCount - 1, 0) * lineSpacing

    FontMetrics {
        id: metrics
        font: label.font
    }

    Text {
        id: label
        width: spaced.width
        wrapMode: Text.Wrap
        lineHeightMode: Text.FixedHeight
        lineHeight: metrics.height + spaced.lineSpacing
    }
}
