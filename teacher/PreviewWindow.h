// "Как увидит ученик": one question in the pupil's window itself (the real TForm1, with its
// layout, fonts and buttons), its answers in file order or shuffled as a pupil's start would
// shuffle them. The window's own engine loads the question and shuffles its answers, as a pupil's
// start does; no test runs, the window's menu and task choice are switched off, and its engine
// cannot write a result file.
#pragma once

#include <QDialog>
#include <QTemporaryDir>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/Engine.h"
#include "engine/Shuffle.h"
#include "teaching/TaskModel.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace ui {
class TForm1;
}

namespace teacher {

class Prompts;

// What the editor and its preview say about a question's picture the pupil will not see, in the
// same words: the error the pupil's window shows instead of it (its text as the error box has
// it), or that a task not saved yet has no folder to look it up in.
QString PictureErrorNote(const std::string& error);
QString PictureWaitsNote();

class PreviewWindow : public QDialog {
    Q_OBJECT

  public:
    PreviewWindow(Prompts& prompts, engine::Settings settings, QWidget* parent = nullptr);
    ~PreviewWindow() override;

    // Shows question `number`; `picturePath` is the file the pupil's program would open (empty
    // for none).
    void ShowQuestion(int number, const teaching::TaskQuestion& question,
                      const std::string& picturePath);
    ui::TForm1& Form() { return *form_; }

  private:
    class PreviewShell;
    void Shuffle();
    void Show();

    std::unique_ptr<PreviewShell> shell_;
    ui::TForm1* form_;
    QCheckBox* shuffled_;
    QPushButton* again_;
    QLabel* note_;
    // The draws the engine's shuffle takes, of 4, 3, 2 and 1 in turn: each the largest keeps
    // the file's order; drawn anew for "Перемешать", kept while the same question is edited.
    std::array<std::int32_t, 4> draws_{3, 2, 1, 0};
    engine::Pcg32 random_;
    // The question as a task file of its own, which the engine loads.
    QTemporaryDir folder_;
    int number_ = 0;
    teaching::TaskQuestion question_;
    std::string picturePath_;
};

}  // namespace teacher
