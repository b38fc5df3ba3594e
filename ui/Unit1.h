// The main window, Form1: the program's one work surface. Its controls and handlers keep the
// names of the program's original design (TForm1, Memo1, N2Click …), which the tests and
// FindComponent find them by; each is explained where it is declared.
//
// It fills the screen, carries the menu "Тестирование" ("Начать", "Выход"), and owns the test
// engine. The pupil's commands go to the engine (the task file choice, "Начать", the answer
// buttons, "Сохранить"), and everything the engine wants shown comes back through the TestView
// operations, which this window carries out on its controls. Every control carries its name as
// objectName, and each one a pupil uses has an accessible name for screen readers (its caption,
// or words that stand for it); positions and fonts come from Layout.h. Each handler runs under
// RunHandler, so an error ends it and is shown in the error box.
#pragma once

#include <QMainWindow>
#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/TestView.h"

class QAbstractButton;
class QAction;
class QFileDialog;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace ui {

class PictureBox;
class Shell;
class TForm2;

class TForm1 : public QMainWindow, public engine::TestView {  // the main window, Form1
    Q_OBJECT

  public:
    TForm1(Shell& shell, engine::Settings settings, engine::Dependencies deps = {});
    ~TForm1() override;

    // The student data dialog that AskStudentData opens. It is built at its first use (the first
    // frame does not need it, and building it costs start-up time) and kept until this window
    // goes, so that what the pupil typed stays in it from one test to the next.
    TForm2& StudentDialog();

    // Shows the window over the whole primary screen. Without a window manager a maximised
    // window does not fill the screen, so the window takes the screen's geometry itself.
    void ShowFillingScreen();

    engine::Engine& TestEngine() { return engine_; }
    const engine::Engine& TestEngine() const { return engine_; }

    // The component this window owns whose name equals `name` without regard to the case of
    // ASCII letters, the first in creation order; nullptr when there is none.
    QObject* FindComponent(const QString& name) const;
    // Answer button n (1..4), found by the name "speedButton" + n.
    QAbstractButton* AnswerButton(int n) const;

    // engine::TestView
    void ShowQuestionText(const std::string& text) override;
    void ShowAnswer(int n, const std::string& text) override;
    void ShowAnswerButtons() override;
    void ShowPicture(const engine::PictureFile& picture) override;
    void HidePicture() override;
    void ClearPicture() override;
    void ClearResult() override;
    void AskStudentData() override;
    void ShowAnswersHeading() override;
    void SetResultColor(engine::Rgb color) override;
    void ShowResultLine(const std::string& text) override;
    void ShowStatistics(const std::string& text) override;
    void ShowErrorList(const std::vector<std::string>& texts) override;
    void ShowSaveButton() override;
    void DisableSaveButton() override;
    void ShowNotice(const std::string& text) override;

    // Event handlers, as the controls' events call them (each under RunHandler).
    void FormShow();           // the window is shown
    void Button1Click();       // "..." › the file dialog for the task file
    void N2Click();            // Тестирование › Начать
    void SpeedButton1Click();  // answer button 1
    void SpeedButton2Click();  // answer button 2
    void SpeedButton3Click();  // answer button 3
    void SpeedButton4Click();  // answer button 4
    void Button2Click();       // "Сохранить"
    void N3Click();            // Тестирование › Выход
    void FormClose();          // the window closes

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    template <class Component>
    Component* Own(Component* component, const char* name);
    void BuildMenu();
    void BuildControls();
    // Connects a control's signal to a handler that runs under RunHandler.
    template <class Sender, class Signal>
    void Route(Sender* sender, Signal signal, void (TForm1::*handler)());
    QFileDialog& OpenDialog1();

    Shell& shell_;
    engine::Engine engine_;
    std::unique_ptr<TForm2> studentDialog_;
    // Every component in creation order: the order in which FindComponent searches.
    std::vector<QObject*> components_;

    // The answer buttons SpeedButton1..4 are found by name (AnswerButton).
    QMenu* N1 = nullptr;              // "Тестирование"
    QAction* N2 = nullptr;            // Тестирование › Начать
    QAction* N3 = nullptr;            // Тестирование › Выход
    QLabel* Label3 = nullptr;         // "Выбор задания"
    QPushButton* Button1 = nullptr;   // "..."
    QLabel* Label2 = nullptr;         // the chosen task file
    QPlainTextEdit* Memo1 = nullptr;  // the question
    QLabel* Label4 = nullptr;         // "Варианты ответов"
    QLabel* Label5 = nullptr;         // "Рисунок" or "Список ошибок"
    QPushButton* Button2 = nullptr;   // "Сохранить"
    PictureBox* Image2 = nullptr;     // the question's picture
    QPlainTextEdit* Memo2 = nullptr;  // the list of wrongly answered questions
    QLabel* Label6 = nullptr;         // the number of questions and of errors
    QLabel* Label1 = nullptr;         // the mark
    // The file dialog is built at its first use (it is costly to build), with these settings.
    QFileDialog* openDialog1_ = nullptr;
    QString openDialogFolder_;
    QString openDialogFilter_;
};

// The left edge that centres a label `width` pixels wide on x = centre: the half width is
// rounded to the nearest integer, an exact half to the even one (155 → 322, 153 → 324 on 400).
int CentredLeft(int width, int centre);

}  // namespace ui
