#pragma once

#include <QObject>

// The panel's root view: the size classes it reports to the panel controller.
namespace PillContentView {
Q_NAMESPACE

// The size class of the page on show, in this order (0 to 7). The first three are pill sizes, the
// others page sizes; the panel controller picks the corner radius by that split. `exportView` is
// the export page's class (the word "export" is taken in C++).
enum class PillSize {
    collapsedIdle,
    expandedIdle,
    recordingMini,
    expanded,
    settings,
    exportView,
    renameSession,
    onboarding
};
Q_ENUM_NS(PillSize)

// collapsedIdle, expandedIdle and recordingMini.
constexpr bool isPillSize(PillSize size)
{
    return size < PillSize::expanded;
}

} // namespace PillContentView
