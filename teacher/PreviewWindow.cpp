#include "teacher/PreviewWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <QFile>

#include <cerrno>

#include "pictures/PictureLoader.h"
#include "platform/Clock.h"
#include "platform/Errors.h"
#include "platform/SaveFile.h"
#include "teacher/Prompts.h"
#include "teaching/EditorSession.h"
#include "ui/Shell.h"
#include "ui/Unit1.h"

namespace teacher {

// The pupil's window speaks through a shell; here its boxes go to the teacher's prompts, and a
// request to end the program closes the preview.
class PreviewWindow::PreviewShell final : public ui::Shell {
  public:
    PreviewShell(Prompts& prompts, QDialog& dialog) : prompts_(prompts), dialog_(dialog) {}
    void ErrorBox(const QString& text) override { prompts_.Warn(&dialog_, text); }
    void NoticeBox(const QString& text) override { prompts_.Inform(&dialog_, text); }
    void RequestEnd() override { dialog_.close(); }

  private:
    Prompts& prompts_;
    QDialog& dialog_;
};

namespace {

// The pupil's window is laid out for a client area of this size.
constexpr QSize kClientArea{804, 542};

// The preview's engine saves no result: every write of a result file fails, as on a read-only
// disk.
ssize_t WriteNothing(int, const void*, size_t) {
    errno = EROFS;
    return -1;
}

}  // namespace

PreviewWindow::PreviewWindow(Prompts& prompts, engine::Settings settings, QWidget* parent)
    : QDialog(parent), shell_(std::make_unique<PreviewShell>(prompts, *this)) {
    setObjectName(QStringLiteral("PreviewWindow"));
    setWindowTitle(QStringLiteral("Как увидит ученик"));
    engine::Dependencies deps;
    deps.draw = [this](std::int32_t bound) {
        return bound >= 1 && bound <= 4 ? draws_[static_cast<std::size_t>(4 - bound)] : bound - 1;
    };
    deps.write = &WriteNothing;
    form_ = new ui::TForm1(*shell_, std::move(settings), std::move(deps));
    form_->setParent(this);
    form_->setWindowFlags(Qt::Widget);
    form_->setFixedSize(kClientArea.width(),
                        kClientArea.height() + form_->menuBar()->sizeHint().height());
    // Only the question is shown: no task is chosen and no test starts here.
    for (const char* name : {"N2", "N3", "Button1"}) {
        QObject* component = form_->FindComponent(QString::fromLatin1(name));
        if (auto* action = qobject_cast<QAction*>(component))
            action->setEnabled(false);
        else if (auto* widget = qobject_cast<QWidget*>(component))
            widget->setEnabled(false);
    }

    shuffled_ = new QCheckBox(QStringLiteral("Перемешать ответы, как при запуске у ученика"), this);
    shuffled_->setObjectName(QStringLiteral("PreviewShuffled"));
    again_ = new QPushButton(QStringLiteral("Перемешать ещё раз"), this);
    again_->setObjectName(QStringLiteral("PreviewShuffleAgain"));
    again_->setEnabled(false);
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("PreviewNote"));
    note_->setWordWrap(true);
    note_->setTextFormat(Qt::PlainText);
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName(QStringLiteral("PreviewClose"));

    auto* controls = new QHBoxLayout;
    controls->addWidget(shuffled_);
    controls->addWidget(again_);
    controls->addStretch();
    controls->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(form_);
    layout->addWidget(note_);
    layout->addLayout(controls);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    random_.Seed(engine::SeedFromTimeOfDay(platform::TimeOfDayUtc()));
    connect(shuffled_, &QCheckBox::toggled, this, [this](bool on) {
        again_->setEnabled(on);
        if (on)
            Shuffle();
        else
            draws_ = {3, 2, 1, 0};
        Show();
    });
    connect(again_, &QPushButton::clicked, this, [this] {
        Shuffle();
        Show();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
}

PreviewWindow::~PreviewWindow() {
    // The pupil's window speaks through the shell: it goes first.
    delete form_;
}

void PreviewWindow::Shuffle() {
    for (std::int32_t bound = 4; bound >= 1; --bound)
        draws_[static_cast<std::size_t>(4 - bound)] =
            static_cast<std::int32_t>(random_.Below(static_cast<std::uint32_t>(bound)));
}

void PreviewWindow::ShowQuestion(int number, const teaching::TaskQuestion& question,
                                 const std::string& picturePath) {
    const bool sameQuestion = number == number_;
    number_ = number;
    question_ = question;
    picturePath_ = picturePath;
    if (!sameQuestion && shuffled_->isChecked())
        Shuffle();
    Show();
}

QString PictureErrorNote(const std::string& error) {
    return QString::fromStdString(teaching::PictureErrorNote(error));
}

QString PictureWaitsNote() {
    return QString::fromStdString(teaching::PictureWaitsNote());
}

void PreviewWindow::Show() {
    using teaching::TaskField;
    form_->ClearResult();
    QString note;
    int correctButton = 0;
    try {
        // The question alone, as saving writes it, without its picture: the picture is shown
        // from where the task's folder has it.
        teaching::TaskQuestion alone = question_;
        alone[TaskField::Picture].clear();
        teaching::TaskModel task;
        task.Insert(1, alone);
        task.SetEncoding(platform::TextEncoding::Utf8, true);
        const std::string path =
            QFile::encodeName(folder_.filePath(QStringLiteral("вопрос.txt"))).toStdString();
        platform::ReplaceFile(path, task.Encode().bytes);
        engine::Engine& engine = form_->TestEngine();
        engine.LoadTask(path);
        // Gone between its writing and its reading: the engine found no question.
        if (engine.Store().QuestionCount() != 1)
            throw platform::EInOutError(platform::code::kFileNotFound);
        correctButton = engine.Store().CorrectPosition(1);
        note = QStringLiteral("Вопрос %1. Верный ответ — на кнопке %2.")
                   .arg(number_)
                   .arg(correctButton);
    } catch (const std::exception& error) {
        form_->ShowQuestionText(std::string());
        note = QStringLiteral("Вопрос %1 не показан: %2")
                   .arg(number_)
                   .arg(QString::fromStdString(ui::ErrorBoxText(error.what())));
    }
    form_->ShowAnswerButtons();
    form_->ShowAnswersHeading();
    if (picturePath_.empty()) {
        form_->HidePicture();
        // A name with no path: the task has no folder yet.
        if (!question_[teaching::TaskField::Picture].empty())
            note += QStringLiteral(" ") + PictureWaitsNote();
    } else {
        try {
            form_->ShowPicture({picturePath_, question_[teaching::TaskField::Picture]});
        } catch (const platform::Error& error) {
            form_->HidePicture();
            note += QStringLiteral(" ") + PictureErrorNote(error.what());
        }
    }
    note_->setText(note);
}

}  // namespace teacher
