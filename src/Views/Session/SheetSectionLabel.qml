import QtQuick
import Pallwyn

// A section's label of the end-of-session sheet: the looked-up text in upper case with 0.7 of extra letter spacing, in the
// section-label font and the tertiary colour.
Text {
    readonly property font labelFont: Theme.pallwynSectionLabel

    font: Qt.font({ family: labelFont.family, pointSize: labelFont.pointSize, weight: labelFont.weight,
                    capitalization: Font.AllUppercase, letterSpacing: 0.7 })
    color: Theme.tertiary
}
