import QtQuick
import Pallwyn

// The chrome of the sheet's text fields and of the topic list's trigger: 12 at the sides and 8
// above and below the content, a faint fill, a hairline outline with corners of radius 8, and the
// whole clipped to it. The content is the items declared inside.
Rectangle {
    id: chrome

    default property alias content: holder.data
    // The content's own height (one line of 13.5-point text).
    property real contentHeight: metrics.height

    // A tap anywhere in the box, its padding too.
    signal tapped()

    implicitHeight: contentHeight + 16
    radius: 8
    color: Theme.subtleFill
    border.width: 1
    border.color: Theme.divider
    clip: true

    TapHandler {
        onTapped: chrome.tapped()
    }

    FontMetrics {
        id: metrics
        font: Theme.font(13.5)
    }

    Item {
        id: holder
        x: 12
        y: 8
        width: chrome.width - 24
        height: chrome.height - 16
    }
}
