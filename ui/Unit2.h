// The student data dialog, Form2: asks for the pupil's name and class at the start of every test.
//
// It is created once, at its first showing, and hidden and shown again for each test, so the
// entries stay from one test to the next. It is not modal: the main window disables itself while
// the dialog is up, and the dialog's click action (the button "Далее>>", or Enter in the name box)
// stores both texts in the engine unchanged, enables the main window again and hides the dialog.
// However else the window system closes the dialog (Esc, Alt+F4, its close box), the click action
// runs all the same, so that the main window is never left disabled with no dialog to enable it.
#pragma once

#include <QChar>
#include <QDialog>
#include <QMargins>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {

// The classes the pupil picks from in the student data dialog, in its order; the teacher's
// results page names those without a folder on the share.
QStringList PupilClassList();

class Shell;
class TForm1;

// The names of the controls and handlers are those of the program's original design.
class TForm2 : public QDialog {  // the student data dialog, Form2
    Q_OBJECT

  public:
    TForm2(TForm1& mainWindow, Shell& shell);

    QLineEdit* Edit1 = nullptr;      // the pupil's name
    QComboBox* ComboBox1 = nullptr;  // the class
    QLabel* Label1 = nullptr;        // "Введите ваше имя"
    QLabel* Label2 = nullptr;        // "Класс"
    QPushButton* Button1 = nullptr;  // "Далее>>"

    // Event handlers, as the controls' events call them (each under RunHandler).
    void FormShow();                // the dialog is shown
    void Edit1Change();             // the name changes
    void Button1Click();            // "Далее>>", Enter in the name, or any close
    void Edit1KeyPress(QChar key);  // a key typed into the name

    // Esc and the window system's close request both arrive here.
    void reject() override;

  protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Keeps the window's outer size as designed once the window system has told its frame.
    void FitFrame();

    TForm1& mainWindow_;
    Shell& shell_;
    QMargins fittedMargins_;
};

}  // namespace ui
