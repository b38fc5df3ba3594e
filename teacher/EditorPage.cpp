/*
 * Shows one task's questions for editing and passes the user's actions to a session, which calls
 * back into the page to show the result. Typing goes through FieldEdited to the session; recorded
 * steps return through Recorded onto the undo stack, whose commands apply edits or their inverses
 * to the same session. Checks wait on a timer, run on a thread of their own and come back to the
 * page's thread. Questions count from 1, with 0 for none, while list rows count from 0. updating_
 * is set while the page fills its own widgets, so those changes are not taken for the user's.
 */
#include "teacher/EditorPage.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>
#include <QUndoCommand>
#include <QUndoStack>
#include <QVBoxLayout>

#include <limits>
#include <utility>
#include <vector>

#include "pictures/PictureLoader.h"
#include "platform/Errors.h"
#include "teacher/FindingsList.h"
#include "teacher/Labels.h"
#include "teacher/PictureImport.h"
#include "teacher/PreviewWindow.h"
#include "teacher/Prompts.h"
#include "teacher/QuestionList.h"
#include "teacher/TaskTransfer.h"
#include "teaching/fit/Fit.h"

namespace teacher {

using teaching::TaskEdit;
using teaching::TaskField;
using teaching::TaskQuestion;

namespace {

constexpr int kRecentCount = 8;
const QString kRecentKey = QStringLiteral("RecentFiles");

// Texts cross between the session and Qt as UTF-8; paths go through Native and FromNative instead,
// which use Qt's encoding for file names.
QString Q(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

std::string Native(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QString FromNative(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// Both tables are indexed by the numeric value of TaskField, as is fields_, so their order must
// follow that enum. The names become object names, the labels the form's row titles.
const char* const kFieldNames[teaching::kTaskFieldCount] = {
    "QuestionText", "CorrectAnswer", "WrongAnswer1", "WrongAnswer2", "WrongAnswer3", "PictureName"};
const char* const kFieldLabels[teaching::kTaskFieldCount] = {"Вопрос",           "Верный ответ",
                                                             "Неверный ответ 1", "Неверный ответ 2",
                                                             "Неверный ответ 3", "Рисунок"};

// A step of the session on the undo stack. The session has applied it when it is pushed; typing
// on in the same field merges into it.
class StepCommand : public QUndoCommand {
  public:
    StepCommand(teaching::EditorSession& session, teaching::EditStep step)
        : QUndoCommand(Q(step.name)), session_(session), step_(std::move(step)) {}
    // Qt tries a merge only between commands with the same id other than -1; one id for this class
    // alone also makes the cast in mergeWith valid.
    int id() const override { return 1; }
    bool mergeWith(const QUndoCommand* other) override {
        if (!teaching::MergeSteps(step_, static_cast<const StepCommand*>(other)->step_))
            return false;
        // A merge can leave nothing to undo. Qt takes an obsolete command off the stack, so the
        // user does not meet an undo that changes nothing.
        setObsolete(teaching::IsEmpty(step_));
        return true;
    }
    void redo() override {
        // QUndoStack::push calls redo at once, but the session has made this edit already; the
        // first call only clears the flag and later ones apply the edits. Without it an inserted
        // question would go in twice.
        if (applied_) {
            applied_ = false;
            return;
        }
        for (const TaskEdit& edit : step_.edits)
            session_.Apply(edit);
    }
    void undo() override {
        // Edits are undone last first, since a later one may count on the positions an earlier one
        // made: insert at 2, then move 2 to 4, must go back as move 4 to 2, then remove 2.
        for (auto edit = step_.edits.rbegin(); edit != step_.edits.rend(); ++edit)
            session_.Apply(edit->Inverse());
    }

  private:
    teaching::EditorSession& session_;
    teaching::EditStep step_;
    bool applied_ = true;
};

}  // namespace

bool LaterSettings::event(QEvent* event) {
    // QSettings asks itself for the write with an UpdateRequest when a change is made (once
    // until it is written); the destructor writes what is still pending.
    if (event->type() == QEvent::UpdateRequest) {
        // A timer already running is left alone, so a run of changes is written kWriteDelay after
        // the first of them and cannot push the write further and further away.
        if (timer_ == 0)
            timer_ = startTimer(kWriteDelay);
        return true;
    }
    if (event->type() == QEvent::Timer && static_cast<QTimerEvent*>(event)->timerId() == timer_) {
        killTimer(timer_);
        timer_ = 0;
        sync();
        return true;
    }
    return QSettings::event(event);
}

// The order of the body matters: BuildWidgets puts deleteAction_ on the list and RebuildRecentMenu
// fills recentMenu_, both made by BuildActions. NewTask comes last because the session may call
// back into methods that use the widgets.
EditorPage::EditorPage(Prompts& prompts, engine::Settings settings, QWidget* parent)
    : QWidget(parent),
      prompts_(prompts),
      settings_(std::move(settings)),
      preferences_(QStringLiteral("schooltest"), QStringLiteral("schooltest-teacher")),
      session_(*this, settings_),
      undo_(new QUndoStack(this)),
      checkTimer_(new QTimer(this)),
      checkPictures_(std::make_unique<teaching::fit::WindowPictures>()),
      checkFonts_(std::make_unique<teaching::fit::WindowFonts>()),
      transfer_(std::make_unique<TaskTransfer>(*this, prompts, settings_.networkRoot)) {
    setObjectName(QStringLiteral("EditorPage"));
    BuildActions();
    BuildWidgets();
    // Single shot, and WaitToCheck starts it anew, so the check runs 300 ms after the last
    // request: requests at 0, 100 and 200 ms give one check at 500 ms.
    checkTimer_->setSingleShot(true);
    checkTimer_->setInterval(300);
    connect(checkTimer_, &QTimer::timeout, this, [this] { session_.CheckNow(); });
    RebuildRecentMenu(RecentFiles());
    // The clean state of the undo stack tells the session whether the history stands at the saved
    // point, for instance when the user undoes back to it.
    connect(undo_, &QUndoStack::cleanChanged, this,
            [this](bool clean) { session_.SetHistoryClean(clean); });
    NewTask();
}

EditorPage::~EditorPage() {
    // A running check uses checkPictures_ and checkFonts_, so it must end before the members go. A
    // result it has already posted is dropped with the page, as Qt removes events waiting for a
    // destroyed object.
    if (checkThread_ != nullptr) {
        checkThread_->wait();
        delete checkThread_;
    }
    // The undo commands refer to the session: they go before it does, telling it nothing.
    undo_->disconnect(this);
    undo_->clear();
    // The menus were made without a parent, so the page deletes them itself.
    delete taskMenu_;
    delete editMenu_;
}

void EditorPage::BuildActions() {
    taskMenu_ = new QMenu(QStringLiteral("Задание"));
    taskMenu_->setObjectName(QStringLiteral("TaskMenu"));
    editMenu_ = new QMenu(QStringLiteral("Правка"));
    editMenu_->setObjectName(QStringLiteral("EditMenu"));

    // The action goes on the page as well as into the menu, so its shortcut works through the page
    // whether or not the menu sits in a menu bar.
    const auto add = [this](QMenu* menu, const char* name, const QString& text,
                            const QList<QKeySequence>& keys, auto slot) {
        auto* action = new QAction(text, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcuts(keys);
        connect(action, &QAction::triggered, this, slot);
        menu->addAction(action);
        addAction(action);
        return action;
    };
    add(taskMenu_, "NewTask", QStringLiteral("Новое задание"), {QKeySequence::New},
        [this] { NewTask(); });
    add(taskMenu_, "OpenTask", QStringLiteral("Открыть…"), {QKeySequence::Open},
        [this] { OpenTask(); });
    recentMenu_ = taskMenu_->addMenu(QStringLiteral("Последние файлы"));
    recentMenu_->setObjectName(QStringLiteral("RecentFiles"));
    add(taskMenu_, "SaveTask", QStringLiteral("Сохранить"), {QKeySequence::Save},
        [this] { SaveTask(); });
    add(taskMenu_, "SaveTaskAs", QStringLiteral("Сохранить как…"),
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)}, [this] { SaveTaskAs(); });
    taskMenu_->addSeparator();
    add(taskMenu_, "ImportQuiz", QStringLiteral("Импорт…"), {}, [this] { transfer_->Import(); });
    add(taskMenu_, "ExportQuiz", QStringLiteral("Экспорт…"), {}, [this] { transfer_->Export(); });
    add(taskMenu_, "MakeVariants", QStringLiteral("Варианты…"), {},
        [this] { transfer_->MakeVariants(); });
    add(taskMenu_, "PaperCopy", QStringLiteral("Печатный вариант (PDF)…"), {},
        [this] { transfer_->MakePaperCopy(); });
    taskMenu_->addSeparator();
    add(taskMenu_, "Quit", QStringLiteral("Выход"), {QKeySequence(Qt::CTRL | Qt::Key_Q)},
        [this] { window()->close(); });

    QAction* undo = undo_->createUndoAction(this, QStringLiteral("Отменить"));
    undo->setObjectName(QStringLiteral("Undo"));
    undo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Z)});
    QAction* redo = undo_->createRedoAction(this, QStringLiteral("Повторить"));
    redo->setObjectName(QStringLiteral("Redo"));
    redo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    editMenu_->addAction(undo);
    editMenu_->addAction(redo);
    addAction(undo);
    addAction(redo);
    editMenu_->addSeparator();
    add(editMenu_, "AddQuestionAction", QStringLiteral("Добавить вопрос"),
        {QKeySequence(Qt::CTRL | Qt::Key_Return)}, [this] { AddQuestion(); });
    add(editMenu_, "DuplicateQuestionAction", QStringLiteral("Копия вопроса"),
        {QKeySequence(Qt::CTRL | Qt::Key_D)}, [this] { DuplicateQuestion(); });
    deleteAction_ = add(editMenu_, "DeleteQuestionAction", QStringLiteral("Удалить вопрос"),
                        {QKeySequence::Delete}, [this] { DeleteQuestion(); });
    // Delete removes a question only where the question list has the focus; in a field it
    // deletes a letter, as everywhere.
    removeAction(deleteAction_);
    deleteAction_->setShortcutContext(Qt::WidgetShortcut);
    add(editMenu_, "MoveUpAction", QStringLiteral("Переместить выше"),
        {QKeySequence(Qt::CTRL | Qt::Key_Up)}, [this] { MoveQuestion(-1); });
    add(editMenu_, "MoveDownAction", QStringLiteral("Переместить ниже"),
        {QKeySequence(Qt::CTRL | Qt::Key_Down)}, [this] { MoveQuestion(1); });
    editMenu_->addSeparator();
    add(editMenu_, "PreviewAction", QStringLiteral("Как увидит ученик"), {QKeySequence(Qt::Key_F5)},
        [this] { ShowPreview(); });
}

void EditorPage::BuildWidgets() {
    questions_ =
        new QuestionList(session_.Model(), style()->standardIcon(QStyle::SP_MessageBoxWarning),
                         style()->standardIcon(QStyle::SP_MessageBoxCritical), this);
    list_ = new QuestionListView(this);
    list_->setObjectName(QStringLiteral("QuestionList"));
    // With the WidgetShortcut context Delete works only in a focused widget that holds the action,
    // so the list has to be given it here.
    list_->addAction(deleteAction_);
    list_->setMinimumWidth(300);
    list_->setIconSize(QSize(16, 16));
    list_->setModel(questions_);
    // setModel gives the view a new selection model, so the connection has to come after it.
    connect(list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& index) {
                // The index is invalid when the selection is cleared; while updating_ is set the
                // change comes from ShowQuestion and must not go back to the session.
                if (updating_ || !index.isValid())
                    return;
                session_.SelectQuestion(index.row() + 1);
            });

    // The order counts: the connections below and the enabling in ShowQuestion pick the buttons by
    // these indices, 3 for up and 4 for down.
    static constexpr const char* kButtonNames[5] = {"AddQuestion", "DuplicateQuestion",
                                                    "DeleteQuestion", "MoveUp", "MoveDown"};
    static const QString kButtonTexts[5] = {QStringLiteral("Добавить"), QStringLiteral("Копия"),
                                            QStringLiteral("Удалить"), QStringLiteral("Выше"),
                                            QStringLiteral("Ниже")};
    auto* buttons = new QHBoxLayout;
    for (int i = 0; i < 5; ++i) {
        auto* button = new QPushButton(kButtonTexts[i], this);
        button->setObjectName(QString::fromLatin1(kButtonNames[i]));
        buttons->addWidget(button);
        questionButtons_[static_cast<std::size_t>(i)] = button;
    }
    connect(questionButtons_[0], &QPushButton::clicked, this, [this] { AddQuestion(); });
    connect(questionButtons_[1], &QPushButton::clicked, this, [this] { DuplicateQuestion(); });
    connect(questionButtons_[2], &QPushButton::clicked, this, [this] { DeleteQuestion(); });
    connect(questionButtons_[3], &QPushButton::clicked, this, [this] { MoveQuestion(-1); });
    connect(questionButtons_[4], &QPushButton::clicked, this, [this] { MoveQuestion(1); });

    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Вопросы"), this));
    left->addWidget(list_, 1);
    left->addLayout(buttons);

    notice_ = new QLabel(this);
    notice_->setObjectName(QStringLiteral("OpenNotice"));
    notice_->setWordWrap(true);
    notice_->setTextFormat(Qt::PlainText);
    notice_->setStyleSheet(
        QStringLiteral("QLabel { background: #fff4c2; border: 1px solid #d9b600; padding: 6px; }"));
    notice_->hide();

    auto* form = new QFormLayout;
    for (int f = 0; f < teaching::kTaskFieldCount; ++f) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(kFieldNames[f]));
        edit->installEventFilter(this);
        // A line of the file has no length limit; the field must not cut one short.
        edit->setMaxLength(std::numeric_limits<int>::max());
        const auto field = static_cast<TaskField>(f);
        // textEdited comes only from the user's editing, not from setText, so filling a field does
        // not come back as an edit.
        connect(edit, &QLineEdit::textEdited, this,
                [this, field](const QString& text) { FieldEdited(field, text); });
        fields_[static_cast<std::size_t>(f)] = edit;
        if (field == TaskField::Picture) {
            choosePicture_ = new QPushButton(QStringLiteral("Выбрать рисунок…"), this);
            choosePicture_->setObjectName(QStringLiteral("ChoosePicture"));
            removePicture_ = new QPushButton(QStringLiteral("Без рисунка"), this);
            removePicture_->setObjectName(QStringLiteral("RemovePicture"));
            connect(choosePicture_, &QPushButton::clicked, this, [this] { ChoosePicture(); });
            connect(removePicture_, &QPushButton::clicked, this, [this] {
                const int q = session_.CurrentQuestion();
                if (q > 0 && !Model().Field(q, TaskField::Picture).empty())
                    session_.EditField(TaskField::Picture, std::string());
            });
            auto* row = new QHBoxLayout;
            row->addWidget(edit, 1);
            row->addWidget(choosePicture_);
            row->addWidget(removePicture_);
            form->addRow(QString::fromUtf8(kFieldLabels[f]), row);
        } else {
            form->addRow(QString::fromUtf8(kFieldLabels[f]), edit);
        }
    }
    fields_[0]->setPlaceholderText(QStringLiteral("Текст вопроса, одной строкой"));
    fields_[1]->setPlaceholderText(QStringLiteral("Ученик получит балл за этот ответ"));
    fields_[5]->setPlaceholderText(QStringLiteral("Пусто — без рисунка"));

    picture_ = new QLabel(this);
    picture_->setObjectName(QStringLiteral("PictureView"));
    picture_->setFixedSize(kPictureArea);
    picture_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The pupil's window is aqua behind its picture.
    picture_->setStyleSheet(QStringLiteral("QLabel { background: #00ffff; }"));
    pictureNote_ = new WrappingLabel(this);
    pictureNote_->setObjectName(QStringLiteral("PictureNote"));

    auto* preview = new QPushButton(QStringLiteral("Как увидит ученик"), this);
    preview->setObjectName(QStringLiteral("Preview"));
    connect(preview, &QPushButton::clicked, this, [this] { ShowPreview(); });

    encoding_ = new WrappingLabel(this);
    encoding_->setObjectName(QStringLiteral("EncodingLabel"));
    status_ = new WrappingLabel(this);
    status_->setObjectName(QStringLiteral("StatusLine"));

    findingsSummary_ = new WrappingLabel(this);
    findingsSummary_->setObjectName(QStringLiteral("FindingsSummary"));
    auto* checkButton = new QPushButton(QStringLiteral("Проверить"), this);
    checkButton->setObjectName(QStringLiteral("CheckNow"));
    checkButton->setShortcut(QKeySequence(Qt::Key_F7));
    connect(checkButton, &QPushButton::clicked, this, [this] { CheckNow(); });
    auto* checkRow = new QHBoxLayout;
    checkRow->addWidget(findingsSummary_, 1);
    checkRow->addWidget(checkButton);
    findings_ = new FindingsList(this);
    findings_->setObjectName(QStringLiteral("Findings"));
    findings_->setMinimumHeight(120);
    connect(findings_, &FindingsList::FindingChosen, this,
            [this](int q, qint64 line) { session_.ChooseFinding(q, line); });

    auto* pictureRow = new QHBoxLayout;
    pictureRow->addWidget(picture_, 0, Qt::AlignTop);
    auto* pictureSide = new QVBoxLayout;
    pictureSide->addWidget(pictureNote_);
    pictureSide->addStretch();
    pictureSide->addWidget(preview);
    pictureRow->addLayout(pictureSide, 1);

    auto* right = new QVBoxLayout;
    right->addWidget(notice_);
    right->addLayout(form);
    right->addLayout(pictureRow);
    right->addLayout(checkRow);
    right->addWidget(findings_, 1);
    right->addWidget(status_);
    right->addWidget(encoding_);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 2);
    layout->addLayout(right, 3);
}

// The menus stay the page's own: its destructor deletes them, so a caller may show them but must
// not delete them or use them after the page is gone.
QList<QMenu*> EditorPage::Menus() const {
    return {taskMenu_, editMenu_};
}

bool EditorPage::eventFilter(QObject* watched, QEvent* event) {
    // The fields leave Ctrl+Z and Ctrl+Shift+Z to the page's undo stack.
    if (event->type() == QEvent::ShortcutOverride) {
        // A field that accepted the ShortcutOverride would get the key as ordinary input and undo
        // its own typing. Ignoring the event and returning true keeps it from the field, so Qt
        // goes on to the page's actions. Ctrl+Shift+Z is tested by itself because the standard
        // Redo key differs between platforms.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
            key->keyCombination() == QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_Z)) {
            event->ignore();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QString EditorPage::FilePath() const {
    return FromNative(session_.FilePath());
}

QString EditorPage::TaskFolder() const {
    return FromNative(session_.TaskFolder());
}

bool EditorPage::MayClose() {
    return session_.MayClose();
}

bool EditorPage::NewTask() {
    return session_.New();
}

bool EditorPage::OpenTask() {
    return session_.Open();
}

bool EditorPage::OpenTask(const QString& path) {
    // Made absolute, so the path stays right if the current folder changes and a file does not
    // enter the recent list in both relative and absolute form.
    return session_.Open(Native(QFileInfo(path).absoluteFilePath()));
}

bool EditorPage::SaveTask() {
    return session_.Save();
}

bool EditorPage::SaveTaskAs() {
    return session_.SaveAs();
}

void EditorPage::AddQuestion() {
    session_.AddQuestion();
}

void EditorPage::DuplicateQuestion() {
    session_.DuplicateQuestion();
}

void EditorPage::DeleteQuestion() {
    session_.DeleteQuestion();
}

void EditorPage::MoveQuestion(int by) {
    session_.MoveQuestion(by);
}

void EditorPage::FieldEdited(TaskField field, const QString& typed) {
    if (updating_)
        return;
    QLineEdit* edit = fields_[static_cast<std::size_t>(field)];
    // Read before the edit goes to the session, because setText, here or in ShowField, moves the
    // cursor to the end.
    const int cursor = edit->cursorPosition();
    const QString taken = Q(session_.EditField(field, typed.toStdString()));
    // A text of several lines was made one: the cursor stays where the typing left it.
    if (taken != typed) {
        if (edit->text() != taken) {
            updating_ = true;
            edit->setText(taken);
            updating_ = false;
        }
        // The cursor is set even when the field holds the taken text already, as ShowField may
        // have put it there. It goes no further than the end: if 12 typed characters are taken as
        // 10, a cursor at 11 lands at 10.
        edit->setCursorPosition(std::min<int>(cursor, static_cast<int>(taken.size())));
    }
}

// The edit carries the old text beside the new one, read before it is applied, so that it can be
// turned round. Nothing is pushed on the undo stack here; Recorded does that.
void EditorPage::ApplyField(int q, TaskField field, const std::string& text) {
    session_.Apply(TaskEdit::Field(q, field, Model().Field(q, field), text));
}

void EditorPage::ApplyInsert(int at, const TaskQuestion& question) {
    session_.Apply(TaskEdit::Insert(at, question));
}

TaskQuestion EditorPage::ApplyRemove(int q) {
    // Copied before the edit takes the question out, both for the edit and for the caller, who can
    // put it back with ApplyInsert.
    TaskQuestion removed = Model().Question(q);
    session_.Apply(TaskEdit::Remove(q, removed));
    return removed;
}

void EditorPage::ApplyMove(int from, int to) {
    session_.Apply(TaskEdit::Move(from, to));
}

// Hands the change to the list model unrun, so that the model decides when it happens and can tell
// its views about the rows. A caller must not make the change itself as well. Only Move uses to,
// and Reset ignores q too.
void EditorPage::ChangeQuestionList(ListChange kind, int q, int to,
                                    const std::function<void()>& change) {
    switch (kind) {
        case ListChange::Reset:
            questions_->Reset(change);
            break;
        case ListChange::Insert:
            questions_->Insert(q, change);
            break;
        case ListChange::Remove:
            questions_->Remove(q, change);
            break;
        case ListChange::Move:
            questions_->Move(q, to, change);
            break;
    }
}

void EditorPage::ShowQuestionText(int q) {
    questions_->TextChanged(q);
}

// With q of 0 the selection is cleared, and the fields and the question buttons, except the one
// that adds, are disabled. The fields still take their texts from question, so the caller has to
// pass an empty one then.
void EditorPage::ShowQuestion(int q, int count, const TaskQuestion& question) {
    const bool any = q > 0;
    updating_ = true;
    if (any) {
        const QModelIndex row = questions_->index(q - 1);
        list_->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
    } else {
        list_->selectionModel()->clearCurrentIndex();
    }
    for (int f = 0; f < teaching::kTaskFieldCount; ++f) {
        QLineEdit* edit = fields_[static_cast<std::size_t>(f)];
        edit->setEnabled(any);
        const QString text = Q(question.fields[static_cast<std::size_t>(f)]);
        // setText moves the cursor to the end and drops the selection even for the same text, so a
        // field that is already right is not touched.
        if (edit->text() != text)
            edit->setText(text);
    }
    updating_ = false;
    choosePicture_->setEnabled(any);
    removePicture_->setEnabled(any);
    for (std::size_t i = 1; i < questionButtons_.size(); ++i)
        questionButtons_[i]->setEnabled(any);
    // The first question cannot go up nor the last one down: at 3 of 3, up is on and down is off.
    // These two lines narrow what the loop above has set, so they must follow it.
    questionButtons_[3]->setEnabled(q > 1);
    questionButtons_[4]->setEnabled(any && q < count);
}

void EditorPage::ShowField(TaskField field, const std::string& text) {
    QLineEdit* edit = fields_[static_cast<std::size_t>(field)];
    const QString shown = Q(text);
    if (edit->text() != shown) {
        updating_ = true;
        edit->setText(shown);
        updating_ = false;
    }
    UpdatePreview();
}

void EditorPage::ShowPicture(int q, const teaching::PictureLocation& location) {
    // Cleared first, so that the former picture does not stay when there is no question, no path
    // or the load fails.
    picture_->clear();
    UpdatePreview();
    if (q == 0) {
        pictureNote_->clear();
        return;
    }
    teaching::PictureProbe::Result load;
    if (!location.path.empty()) {
        // A picture that cannot be loaded does not stop the page: the message goes into load and
        // from there to PictureNote, while the picture area stays empty.
        try {
            // Named in its errors as the pupil's window names it: as the task writes it.
            const QImage image = pictures::LoadPicture(location.path, location.name);
            picture_->setPixmap(QPixmap::fromImage(image));
            load = {true, {}, image.width(), image.height()};
        } catch (const platform::Error& error) {
            load.error = error.what();
        }
    }
    pictureNote_->setText(
        Q(teaching::PictureNote(location, load, kPictureArea.width(), kPictureArea.height())));
}

void EditorPage::FocusField(TaskField field) {
    fields_[static_cast<std::size_t>(field)]->setFocus();
}

void EditorPage::ShowTitle(const std::string& name, bool modified) {
    QWidget* top = window();
    if (top == this)
        return;
    // Qt shows [*] as an asterisk while the window is modified, and setWindowModified needs it in
    // the title, so the title is set first.
    top->setWindowTitle(Q(name) + QStringLiteral("[*]"));
    top->setWindowModified(modified);
}

void EditorPage::ShowEncoding(const std::string& text) {
    encoding_->setText(Q(text));
}

void EditorPage::ShowNotice(const std::string& text) {
    notice_->setText(Q(text));
    notice_->setVisible(!text.empty());
}

void EditorPage::ShowStatus(const std::string& text) {
    status_->setText(Q(text));
}

void EditorPage::ShowFindings(const teaching::EditorFindings& found) {
    std::vector<FindingsList::Finding> rows;
    rows.reserve(found.rows.size());
    for (const teaching::FindingRow& row : found.rows)
        rows.push_back(
            {row.severity == teaching::Severity::Error, Q(row.text), row.question, row.line});
    findings_->SetFindings(std::move(rows));
    findingsSummary_->setText(Q(found.summary));
    if (!found.newMarks)
        return;
    std::vector<QuestionList::Mark> marks;
    marks.reserve(found.marks.size());
    // The cast goes by number, so QuestionMark and QuestionList::Mark must keep the same values
    // for the same meanings.
    for (const teaching::QuestionMark mark : found.marks)
        marks.push_back(static_cast<QuestionList::Mark>(mark));
    questions_->SetMarks(marks);
}

void EditorPage::WaitToCheck() {
    checkTimer_->start();
}

void EditorPage::StopWaitingToCheck() {
    checkTimer_->stop();
}

// Must not be called while a check runs: checkThread_ holds a single thread, and the earlier
// pointer would be lost. The member is used only on the page's thread, so it needs no lock.
void EditorPage::StartCheck(const teaching::CheckRequest& request) {
    // The thread works on the session's copy of the task and on fonts and a picture loader no
    // other thread uses.
    const std::string emptyFolder = Native(checkFolder_.path());
    const teaching::PictureProbe* pictures = checkPictures_.get();
    const teaching::TextMeasure* measure = checkFonts_.get();
    // The request and the folder name are copied into the thread's function; the two pointers are
    // borrowed from the page, which outlives the thread because its destructor waits.
    checkThread_ = QThread::create([this, request, emptyFolder, pictures, measure] {
        teaching::CheckOutcome outcome =
            teaching::RunCheck(request, emptyFolder, pictures, measure);
        QMetaObject::invokeMethod(
            this,
            [this, outcome = std::move(outcome)] {
                // The thread has posted its result but may still be winding up, so it is waited
                // for before the delete. checkThread_ is cleared before CheckDone, so that a new
                // check started from there can set it again.
                checkThread_->wait();
                delete checkThread_;
                checkThread_ = nullptr;
                session_.CheckDone(outcome);
            },
            Qt::QueuedConnection);
    });
    checkThread_->start();
}

void EditorPage::Recorded(const teaching::EditStep& step) {
    // push takes ownership and calls redo at once, which the command skips the first time; Qt may
    // then merge the step into the one before.
    undo_->push(new StepCommand(session_, step));
}

void EditorPage::ForgetHistory() {
    undo_->clear();
}

void EditorPage::HistorySaved() {
    // Undoing or redoing back to this point makes the stack clean again, and the session hears of
    // it through cleanChanged.
    undo_->setClean();
}

void EditorPage::Remember(const std::string& path) {
    RememberRecent(FromNative(path));
}

EditorPage::SaveAnswer EditorPage::AskSave(const std::string& text) {
    switch (prompts_.AskSave(this, Q(text))) {
        case Prompts::SaveAnswer::Save:
            return SaveAnswer::Save;
        case Prompts::SaveAnswer::Discard:
            return SaveAnswer::Discard;
        case Prompts::SaveAnswer::Cancel:
            break;
    }
    return SaveAnswer::Cancel;
}

bool EditorPage::Confirm(const std::string& text) {
    return prompts_.Confirm(this, Q(text));
}

void EditorPage::Inform(const std::string& text) {
    prompts_.Inform(this, Q(text));
}

void EditorPage::Warn(const std::string& text) {
    prompts_.Warn(this, Q(text));
}

// The dialog starts in the task's folder, else in that of the latest recent file, else in the home
// folder. An empty result means that the user chose nothing.
std::string EditorPage::ChooseTaskToOpen(const std::string& taskFolder) {
    QString folder = FromNative(taskFolder);
    const QStringList recent = RecentFiles();
    if (folder.isEmpty() && !recent.isEmpty())
        folder = QFileInfo(recent.first()).absolutePath();
    if (folder.isEmpty())
        folder = QDir::homePath();
    const QString path = prompts_.ChooseTaskToOpen(this, folder);
    return path.isEmpty() ? std::string() : Native(QFileInfo(path).absoluteFilePath());
}

std::string EditorPage::ChooseTaskToSave(const std::string& taskPath) {
    QString suggested = FromNative(taskPath);
    if (suggested.isEmpty()) {
        const QStringList recent = RecentFiles();
        const QString folder =
            recent.isEmpty() ? QDir::homePath() : QFileInfo(recent.first()).absolutePath();
        suggested = QDir(folder).filePath(QStringLiteral("задание.txt"));
    }
    const QString path = prompts_.ChooseTaskToSave(this, suggested);
    return path.isEmpty() ? std::string() : Native(QFileInfo(path).absoluteFilePath());
}

void EditorPage::ChoosePicture() {
    const int q = session_.CurrentQuestion();
    // The picture is imported into the task's folder, so there has to be one first; if
    // EnsureTaskFolder gives false, no picture is asked for.
    if (q == 0 || !session_.EnsureTaskFolder())
        return;
    const QString source = prompts_.ChoosePicture(this, TaskFolder());
    if (source.isEmpty())
        return;
    ImportedPicture imported;
    try {
        // The field is changed only after the import has succeeded, so a failed one leaves the
        // question with its former picture name.
        imported = ImportPicture(source, TaskFolder(), Model().Encoding());
    } catch (const ImportFailed& failed) {
        prompts_.Warn(this, Q(failed.what()));
        return;
    }
    session_.EditField(TaskField::Picture, imported.name.toStdString());
    const QString from = QFileInfo(source).fileName();
    if (imported.converted) {
        status_->setText(
            QStringLiteral("Рисунок «%1» (%2 × %3) переведён в BMP %4 × %5 и сохранён как "
                           "«%6». Исходный файл не изменён.")
                .arg(from)
                .arg(imported.originalSize.width())
                .arg(imported.originalSize.height())
                .arg(imported.size.width())
                .arg(imported.size.height())
                .arg(imported.name));
    } else if (imported.copied) {
        status_->setText(
            QStringLiteral("Рисунок «%1» скопирован в «%2».").arg(from, imported.name));
    } else {
        status_->setText(QStringLiteral("Вопрос %1: рисунок «%2».").arg(q).arg(imported.name));
    }
}

void EditorPage::ShowPreview() {
    if (session_.CurrentQuestion() == 0)
        return;
    if (preview_ == nullptr) {
        // Made at first use and kept. As a child of the page it is deleted with it, and Qt::Window
        // makes it a window of its own in spite of the parent.
        preview_ = new PreviewWindow(prompts_, settings_, this);
        preview_->setWindowFlag(Qt::Window);
    }
    UpdatePreview();
    preview_->show();
    preview_->raise();
}

void EditorPage::UpdatePreview() {
    const int q = session_.CurrentQuestion();
    // With this test ShowField and ShowPicture can call here whether or not a preview was ever
    // made. With no question, an open preview keeps what it showed last.
    if (preview_ == nullptr || q == 0)
        return;
    preview_->ShowQuestion(q, Model().Question(q), session_.PictureOf(q).path);
}

QStringList EditorPage::RecentFiles() const {
    return preferences_.value(kRecentKey).toStringList();
}

void EditorPage::RememberRecent(const QString& path) {
    QStringList recent = RecentFiles();
    // Taken out before it is put in front, so a path opened again moves up instead of appearing
    // twice; the exact text is compared. With eight other paths stored, the list grows to nine and
    // the oldest drops out.
    recent.removeAll(path);
    recent.prepend(path);
    while (recent.size() > kRecentCount)
        recent.removeLast();
    // Written to the disk a moment after the task's first frame (and when the page goes).
    preferences_.setValue(kRecentKey, recent);
    RebuildRecentMenu(recent);
}

void EditorPage::RebuildRecentMenu(const QStringList& recent) {
    recentMenu_->clear();
    for (const QString& path : recent) {
        QAction* action = recentMenu_->addAction(path);
        connect(action, &QAction::triggered, this, [this, path] {
            // Nothing is opened unless MayClose agrees, so the user can still keep the present
            // task.
            if (MayClose())
                OpenTask(path);
        });
    }
    recentMenu_->setEnabled(!recent.isEmpty());
}

}  // namespace teacher
