// What the window manager is asked for beyond Qt's window flags.
#pragma once

class QWidget;

namespace ui {

// Asks an X11 window manager to give the top-level `window` a title bar without minimise and
// maximise buttons. Qt's flags already leave those functions out of the Motif hints, but some
// window managers (openbox) draw both buttons for any dialog all the same, and minimising the
// student dialog hides the whole program. So the window also says it is a toolbar first (such
// windows are not minimised or maximised) and a dialog second, for window managers that do not
// know the first type. Call it before the window is mapped; elsewhere than on X11 it does
// nothing.
void AskForTitleBarOnly(QWidget& window);

// Gives the top-level `window` the X11 application id WM_CLASS, instance and class both `name`,
// by which window rules (the locked session's) and the menu entry NAME.desktop know it. Qt would
// take it from the program's name, which the program leaves empty so that an empty title stays
// empty; the title is not touched. Call it before the window is mapped; elsewhere than on X11 it
// does nothing.
void SetApplicationId(QWidget& window, const char* name);

}  // namespace ui
