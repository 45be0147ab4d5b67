import QtQuick
import Pallwyn

// One icon of the Lucide set, by its id, fitted into a size-by-size frame and drawn in one
// colour. An id the set does not hold draws the question-mark symbol at the same size and colour.
//
//   LucideIcon { name: "square-scissors"; size: 14; color: Theme.secondary }
Image {
    property string name
    property real size: 16
    property color color: Theme.primary

    width: size
    height: size
    sourceSize.width: Math.ceil(size)
    sourceSize.height: Math.ceil(size)
    fillMode: Image.PreserveAspectFit
    source: Icons.lucideSource(name, color)
}
