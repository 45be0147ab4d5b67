import QtQuick
import QtQuick.Shapes
import Pallwyn

// The product mark: four round-capped strokes 8 units wide in a 100-unit box, drawn size by size
// in one colour (a vertical bar, the half circle to its left, and two bars to its right).
//
//   PallwynLogoView { size: 16; color: Theme.primary }
Shape {
    id: logo

    property real size: 16
    property color color: Theme.primary
    readonly property real unit: size / 100

    width: size
    height: size
    // The strokes are drawn as geometry, which has no smooth edges of its own: the mark is drawn
    // four times larger into a layer and scaled down smoothly.
    layer.enabled: true
    layer.textureSize.width: Math.ceil(size) * 4
    layer.textureSize.height: Math.ceil(size) * 4
    layer.smooth: true
    layer.mipmap: true

    // The four strokes, each from its own starting point; drawn in one colour they look as four
    // separate strokes do.
    ShapePath {
        strokeColor: logo.color
        strokeWidth: 8 * logo.unit
        fillColor: "transparent"
        capStyle: ShapePath.RoundCap
        joinStyle: ShapePath.RoundJoin
        miterLimit: 10
        startX: 50 * logo.unit; startY: 20 * logo.unit
        PathLine { x: 50 * logo.unit; y: 80 * logo.unit }
        PathMove { x: 50 * logo.unit; y: 20 * logo.unit }
        PathArc {
            x: 50 * logo.unit; y: 80 * logo.unit
            radiusX: 30 * logo.unit; radiusY: 30 * logo.unit
            direction: PathArc.Counterclockwise
        }
        PathMove { x: 50 * logo.unit; y: 20 * logo.unit }
        PathLine { x: 80 * logo.unit; y: 20 * logo.unit }
        PathMove { x: 50 * logo.unit; y: 45 * logo.unit }
        PathLine { x: 70 * logo.unit; y: 45 * logo.unit }
    }
}
