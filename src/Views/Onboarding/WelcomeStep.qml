import QtQuick
import QtQuick.Layouts
import Pallwyn

// Onboarding's first step: the logo, the product's name and what it is.
ColumnLayout {
    spacing: 0

    Item { Layout.fillHeight: true }
    PallwynLogoView {
        Layout.alignment: Qt.AlignHCenter
        Layout.bottomMargin: 20
        size: 48
        color: Theme.primary
    }
    Text {
        Layout.alignment: Qt.AlignHCenter
        Layout.bottomMargin: 6
        text: "Pallwyn"
        font: Theme.font(26, Font.DemiBold)
        color: Theme.primary
    }
    Text {
        objectName: "tagline"
        Layout.alignment: Qt.AlignHCenter
        Layout.bottomMargin: 24
        text: qsTranslate("L", "Your ambient context layer")
        font: Theme.font(14, Font.Medium)
        color: Theme.secondary
    }
    Rectangle {
        Layout.alignment: Qt.AlignHCenter
        Layout.bottomMargin: 24
        implicitWidth: 40
        implicitHeight: 1
        color: Theme.withOpacity(Theme.primary, 0.08)
    }
    Text {
        Layout.alignment: Qt.AlignHCenter
        text: qsTranslate("L", "Capture everything.\nMiss nothing.")
        font: Theme.font(13.5)
        color: Theme.tertiary
        horizontalAlignment: Text.AlignHCenter
        lineHeightMode: Text.FixedHeight
        lineHeight: fontInfo.pixelSize * 1.2 + 4
    }
    Item { Layout.fillHeight: true }
}
