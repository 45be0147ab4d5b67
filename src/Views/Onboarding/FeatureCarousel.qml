import QtQuick
import QtQuick.Layouts
import Pallwyn

// The feature card shown while the speech engine is set up: the card at carouselIndex, its symbol
// on the left, its title and description beside it, in a faint rounded frame that grows with the
// description. Cards change without animation.
Rectangle {
    id: carousel

    // Maps of "icon", "title" and "description", already looked up (OnboardingModel.featureSlides).
    property var slides: []
    property int carouselIndex: 0
    readonly property var slide: slides.length > 0 ? slides[Math.min(carouselIndex, slides.length - 1)] : null

    implicitHeight: content.implicitHeight + 32
    radius: 12
    color: Theme.withOpacity(Theme.primary, 0.02)
    border.width: 0.75
    border.color: Theme.withOpacity(Theme.primary, 0.06)

    RowLayout {
        id: content
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 14

        Item {
            Layout.alignment: Qt.AlignVCenter
            implicitWidth: 36
            implicitHeight: 36
            SymbolIcon {
                anchors.centerIn: parent
                name: carousel.slide ? carousel.slide.icon : ""
                size: 20
                weight: Font.Medium
                color: Theme.withOpacity(Theme.primary, 0.6)
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            Text {
                objectName: "slideTitle"
                Layout.fillWidth: true
                text: carousel.slide ? carousel.slide.title : ""
                font: Theme.font(13.5, Font.DemiBold)
                color: Theme.primary
                textFormat: Text.PlainText
            }
            Text {
                objectName: "slideDescription"
                Layout.fillWidth: true
                text: carousel.slide ? carousel.slide.description : ""
                font: Theme.font(12)
                color: Theme.tertiary
                wrapMode: Text.Wrap
                lineHeightMode: Text.FixedHeight
                lineHeight: fontInfo.pixelSize * 1.2 + 2
                textFormat: Text.PlainText
            }
        }
    }
}
