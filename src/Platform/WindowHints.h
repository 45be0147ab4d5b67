#pragma once

class QWindow;

// What the floating panel asks of the desktop beyond Qt's window flags. The X11 backend writes the
// window manager hints; on a desktop without X11 these do nothing.
namespace WindowHints {

// Call on the main thread just before the window is shown (each time: a window manager forgets the
// hints of a hidden window): the window appears on every virtual desktop, and stays out of the task
// bar and the pager.
void keepOnAllDesktopsAndOffTaskbar(QWindow *window);

} // namespace WindowHints
