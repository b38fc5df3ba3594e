// How the program speaks to the pupil outside its windows, and how it ends.
//
// Shell is the one seam between the windows and the desktop: the error box, the notice and the
// request to end the program go through it, so that tests answer the boxes without blocking and
// see the end requested without stopping their event loop. DesktopShell is the real one.
//
// Every event handler runs its body through RunHandler: an error thrown anywhere in the body ends
// it at that step and is shown with ReportError once the stack has unwound, and the program goes
// on. The catch sits inside the handler, not only in QApplication::notify: an exception must not
// unwind through Qt's own frames.
#pragma once

#include <QString>

#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "platform/Errors.h"

class QDialog;
class QMessageBox;

namespace ui {

class Shell {
  public:
    virtual ~Shell() = default;
    // The error box: empty caption, the stop icon, the text, one "OK". Returns once it is closed.
    virtual void ErrorBox(const QString& text) = 0;
    // The plain notice: empty caption, no icon, the text, one "OK". Returns once it is closed.
    virtual void NoticeBox(const QString& text) = 0;
    // Asks the event loop to stop once the running handler has returned.
    virtual void RequestEnd() = 0;
};

// Modal boxes for the whole program, and the end through QCoreApplication::exit, which (unlike
// quit) asks no window whether it may close.
class DesktopShell final : public Shell {
  public:
    void ErrorBox(const QString& text) override;
    void NoticeBox(const QString& text) override;
    void RequestEnd() override;
};

// The boxes DesktopShell shows, built and not yet shown.
std::unique_ptr<QMessageBox> MakeErrorBox(const QString& text);
std::unique_ptr<QDialog> MakeNoticeDialog(const QString& text);

// The text the error box shows for an error's text (platform/Errors.h).
using platform::ErrorBoxText;

// Shows an error that ended an event handler: releases a held mouse button, then the error box.
void ReportError(Shell& shell, const std::string& text);

// The text shown for a fault that carries no text of its own.
inline constexpr char kUnknownFaultText[] = "Непредвиденная ошибка в программе";

// Runs the body of an event handler; what it throws is reported after the stack has unwound.
template <class Body>
void RunHandler(Shell& shell, Body&& body) {
    std::string failure;
    bool failed = false;
    try {
        std::forward<Body>(body)();
    } catch (const std::exception& error) {
        failed = true;
        failure = error.what();
    } catch (...) {
        failed = true;
        failure = kUnknownFaultText;
    }
    if (failed)
        ReportError(shell, failure);
}

}  // namespace ui
