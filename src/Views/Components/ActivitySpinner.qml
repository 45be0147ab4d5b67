import QtQuick
import QtQuick.Shapes
import Pallwyn

// The small indeterminate spinner: three quarters of a ring turning once a second.
//
//   ActivitySpinner { size: 12; color: Theme.secondary }
Item {
    id: spinner

    property real size: 16
    property color color: Theme.secondary
    property real lineWidth: Math.max(1.5, size / 8)

    implicitWidth: size
    implicitHeight: size

    Shape {
        id: ring
        anchors.fill: parent
        // Smooth edges: the shape is drawn through a multisampled layer.
        layer.enabled: true
        layer.samples: 4

        ShapePath {
            strokeColor: spinner.color
            strokeWidth: spinner.lineWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            startX: spinner.size / 2
            startY: spinner.lineWidth / 2
            PathAngleArc {
                centerX: spinner.size / 2
                centerY: spinner.size / 2
                radiusX: (spinner.size - spinner.lineWidth) / 2
                radiusY: (spinner.size - spinner.lineWidth) / 2
                startAngle: -90
                sweepAngle: 270
            }
        }

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: spinner.visible
        }
    }
}
