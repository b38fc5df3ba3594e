// The program's start and end: the application object, the two windows, the event loop.
//
// Start-up sets an empty application title, creates the main window Form1, shows it over the
// whole screen and runs the event loop until "Выход" or the closing of the main window asks it to
// stop. Every handler reports its own errors (Shell.h); the application's notify is only the last
// net for anything else.
#pragma once

#include <QApplication>

#include "engine/Engine.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

namespace ui {

class Shell;

// The two windows. The student data dialog Form2 belongs to the main window, which builds it at
// its first showing (or at the first call of Form2()) and destroys it with itself.
struct Forms {
    Forms(Shell& shell, engine::Settings settings, engine::Dependencies deps = {});

    TForm2& Form2() { return Form1.StudentDialog(); }

    TForm1 Form1;
};

// The application object: an error that escapes an event handler's own net is shown here, and
// the event loop goes on.
class Application : public QApplication {
  public:
    Application(int& argc, char** argv, Shell& shell);
    bool notify(QObject* receiver, QEvent* event) override;
    Shell& ReportsTo() const { return shell_; }

  private:
    Shell& shell_;
};

// What every run of the windows needs, the tests' included: the font substitution, the window
// font, the icon; and no end of the program when a window closes, other than the two ways the
// main window provides.
void PrepareApplication(QApplication& app);

// Qt's own texts (the file dialog's) in Russian, where the translation is installed.
void InstallRussianTranslation(QApplication& app);

// The settings compiled into the program: where the results share is mounted.
engine::Settings CompiledSettings();

// Whether the environment names a display (X11 or Wayland) or a Qt platform to use.
bool DisplayNamed(const char* x11Display, const char* waylandDisplay, const char* qtPlatform);

// Whether this process's environment names one; when it does not, says so in one line on
// standard error, for the program named `program`.
bool HasDisplay(const char* program);

// The whole program; returns its exit code.
int RunProgram();

}  // namespace ui
