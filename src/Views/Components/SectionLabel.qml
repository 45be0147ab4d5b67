import QtQuick
import Pallwyn

// The heading of a page's section: the text it is given, already looked up, shown in capitals
// (whatever its own case) in the section-label font, tertiary, 0.7 between letters.
//
//   SectionLabel { text: qsTranslate("L", "Storage") }   // shows STORAGE
Text {
    font: Theme.spaced(Theme.pallwynSectionLabel, 0.7, true)
    color: Theme.tertiary
    textFormat: Text.PlainText
}
