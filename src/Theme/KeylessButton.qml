import QtQuick
import QtQuick.Templates as T

// What every button of the panel has in common: it never takes the keyboard. A click leaves the
// focus where it was, so a note field keeps taking the words typed after Send or Screenshot, and
// Tab passes buttons by, so no key typed for a field (Space, Return) presses a button that shows
// no sign of holding the focus. Each button draws its own look on top of this.
T.AbstractButton {
    focusPolicy: Qt.NoFocus
}
