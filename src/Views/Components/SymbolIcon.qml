import QtQuick
import Pallwyn

// A symbol by its name (for example "gearshape", "chevron.down", "stop.fill"), drawn as the icon
// the icon table gives it: size is the point size of the text it stands for, and weight
// (Font.Normal, Font.Medium, Font.DemiBold, Font.Bold) thickens its strokes as it would a font.
// An unknown name draws the question-mark symbol; an empty name draws nothing but keeps its frame.
//
//   SymbolIcon { name: "chevron.right"; size: 12; weight: Font.Medium; color: Theme.secondary }
Image {
    property string name
    property real size: 13
    property int weight: Font.Normal
    property color color: Theme.primary

    width: size
    height: size
    sourceSize.width: Math.ceil(size)
    sourceSize.height: Math.ceil(size)
    fillMode: Image.PreserveAspectFit
    source: name === "" ? "" : Icons.symbolSource(name, color, weight)
}
