#pragma once

class QRect;
class QWindow;

// What the floating panel asks of the desktop beyond Qt's window flags. The X11 backend writes the
// window manager hints; on a desktop without X11 these do nothing.
namespace WindowHints {

// Call on the main thread just before the window is shown (each time: a window manager forgets the
// hints of a hidden window): the window appears on every virtual desktop, and stays out of the task
// bar and the pager.
void keepOnAllDesktopsAndOffTaskbar(QWindow *window);

// Presses and pointer moves outside region (in the window's own coordinates) pass through the window
// to whatever lies beneath it, while the whole window is still drawn: a card whose shadow reaches
// beyond its edges lets a press on the shadow reach the window under it. Call on the main thread
// once the window has its native surface (again when the surface is made anew); an empty region
// takes every press again.
void limitInputTo(QWindow *window, const QRect &region);

} // namespace WindowHints
