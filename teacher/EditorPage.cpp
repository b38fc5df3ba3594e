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
#include <QSettings>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QUndoCommand>
#include <QUndoStack>
#include <QVBoxLayout>

#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "pictures/PictureLoader.h"
#include "platform/errors.h"
#include "platform/savefile.h"
#include "teacher/FindingsList.h"
#include "teacher/Labels.h"
#include "teacher/PictureImport.h"
#include "teacher/PreviewWindow.h"
#include "teacher/Prompts.h"
#include "teacher/QuestionList.h"
#include "teacher/TaskTransfer.h"
#include "teaching/Check.h"
#include "teaching/PictureNames.h"
#include "teaching/fit/Fit.h"
#include "ui/Shell.h"

namespace teacher {

using teaching::TaskField;
using teaching::TaskQuestion;

namespace {

constexpr int kRecentCount = 8;
constexpr int kLiveCheckLimit = 100000;
const QString kRecentKey = QStringLiteral("RecentFiles");

QString Q(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

std::string Native(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QSettings Settings() {
    return QSettings(QStringLiteral("schooltest"), QStringLiteral("schooltest-teacher"));
}

// What a failed save or open means, in the teacher's words, with the system's own text.
QString FileErrorText(const platform::EInOutError& error) {
    using namespace platform::code;
    QString why;
    switch (error.Code()) {
        case kFileNotFound:
            why = QStringLiteral("файл не найден");
            break;
        case kPathNotFound:
            why = QStringLiteral("папка не найдена");
            break;
        case kAccessDenied:
            why = QStringLiteral("нет права записи или это не файл");
            break;
        case kSharingViolation:
            why = QStringLiteral("файл занят другой программой");
            break;
        case kBadNetPath:
        case kBadNetName:
            why = QStringLiteral("сетевая папка недоступна");
            break;
        case kDiskFull:
            why = QStringLiteral("на диске нет места");
            break;
        case kFilenameTooLong:
            why = QStringLiteral("слишком длинное имя файла");
            break;
        default:
            why = QStringLiteral("ошибка ввода-вывода");
            break;
    }
    return why + QStringLiteral(" (") + Q(error.what()) + QStringLiteral(")");
}

bool SameBytes(const QString& a, const QString& b) {
    QFile first(a);
    QFile second(b);
    return first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly) &&
           first.size() == second.size() && first.readAll() == second.readAll();
}

const char* const kFieldNames[teaching::kTaskFieldCount] = {
    "QuestionText", "CorrectAnswer", "WrongAnswer1", "WrongAnswer2", "WrongAnswer3", "PictureName"};
const char* const kFieldLabels[teaching::kTaskFieldCount] = {"Вопрос",           "Верный ответ",
                                                             "Неверный ответ 1", "Неверный ответ 2",
                                                             "Неверный ответ 3", "Рисунок"};

// A change of one field; typing on in the same field makes one step of undo.
class FieldCommand : public QUndoCommand {
  public:
    FieldCommand(EditorPage& page, int q, TaskField field, std::string before, std::string after)
        : page_(page), q_(q), field_(field), before_(std::move(before)), after_(std::move(after)) {
        setText(QStringLiteral("изменение вопроса %1").arg(q));
    }
    int id() const override { return 1; }
    bool mergeWith(const QUndoCommand* other) override {
        const auto* next = static_cast<const FieldCommand*>(other);
        if (next->q_ != q_ || next->field_ != field_)
            return false;
        after_ = next->after_;
        setObsolete(after_ == before_);
        return true;
    }
    void redo() override { page_.ApplyField(q_, field_, after_); }
    void undo() override { page_.ApplyField(q_, field_, before_); }

  private:
    EditorPage& page_;
    int q_;
    TaskField field_;
    std::string before_;
    std::string after_;
};

class InsertCommand : public QUndoCommand {
  public:
    InsertCommand(EditorPage& page, int at, TaskQuestion question, const QString& text)
        : QUndoCommand(text), page_(page), at_(at), question_(std::move(question)) {}
    void redo() override { page_.ApplyInsert(at_, question_); }
    void undo() override { page_.ApplyRemove(at_); }

  private:
    EditorPage& page_;
    int at_;
    TaskQuestion question_;
};

class RemoveCommand : public QUndoCommand {
  public:
    RemoveCommand(EditorPage& page, int q)
        : QUndoCommand(QStringLiteral("удаление вопроса %1").arg(q)), page_(page), q_(q) {}
    void redo() override { question_ = page_.ApplyRemove(q_); }
    void undo() override { page_.ApplyInsert(q_, question_); }

  private:
    EditorPage& page_;
    int q_;
    TaskQuestion question_;
};

class MoveCommand : public QUndoCommand {
  public:
    MoveCommand(EditorPage& page, int from, int to)
        : QUndoCommand(QStringLiteral("перенос вопроса %1").arg(from)),
          page_(page),
          from_(from),
          to_(to) {}
    void redo() override { page_.ApplyMove(from_, to_); }
    void undo() override { page_.ApplyMove(to_, from_); }

  private:
    EditorPage& page_;
    int from_;
    int to_;
};

}  // namespace

EditorPage::EditorPage(Prompts& prompts, engine::Settings settings, QWidget* parent)
    : QWidget(parent),
      prompts_(prompts),
      settings_(std::move(settings)),
      undo_(new QUndoStack(this)),
      checkTimer_(new QTimer(this)),
      checkPictures_(std::make_unique<teaching::fit::WindowPictures>()),
      checkFonts_(std::make_unique<teaching::fit::WindowFonts>()),
      transfer_(std::make_unique<TaskTransfer>(*this, prompts, settings_.networkRoot)) {
    setObjectName(QStringLiteral("EditorPage"));
    BuildActions();
    BuildWidgets();
    checkTimer_->setSingleShot(true);
    checkTimer_->setInterval(300);
    connect(checkTimer_, &QTimer::timeout, this, [this] { CheckNow(); });
    RebuildRecentMenu();
    connect(undo_, &QUndoStack::cleanChanged, this, [this] { UpdateState(); });
    connect(undo_, &QUndoStack::indexChanged, this, [this] { UpdateState(); });
    NewTask();
}

EditorPage::~EditorPage() {
    if (checkThread_ != nullptr) {
        checkThread_->wait();
        delete checkThread_;
    }
    // The undo commands refer to this page: they go before its widgets do.
    undo_->clear();
    delete taskMenu_;
    delete editMenu_;
}

void EditorPage::BuildActions() {
    taskMenu_ = new QMenu(QStringLiteral("Задание"));
    taskMenu_->setObjectName(QStringLiteral("TaskMenu"));
    editMenu_ = new QMenu(QStringLiteral("Правка"));
    editMenu_->setObjectName(QStringLiteral("EditMenu"));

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
    questions_ = new QuestionList(model_, style()->standardIcon(QStyle::SP_MessageBoxWarning),
                                  style()->standardIcon(QStyle::SP_MessageBoxCritical), this);
    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("QuestionList"));
    list_->addAction(deleteAction_);
    list_->setMinimumWidth(300);
    list_->setIconSize(QSize(16, 16));
    // One line a row: the view places a hundred thousand rows without measuring each, and
    // scrolls by pixels (by rows it would list every row's place for its scroll bar).
    list_->setUniformItemSizes(true);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setModel(questions_);
    connect(list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& index) {
                if (updating_ || !index.isValid())
                    return;
                current_ = index.row() + 1;
                ShowCurrent();
            });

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
                if (current_ > 0 && !model_.Field(current_, TaskField::Picture).empty()) {
                    fields_[static_cast<std::size_t>(TaskField::Picture)]->setText(QString());
                    FieldEdited(TaskField::Picture, QString());
                }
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
            [this](int q, qint64 line) { FindingChosen(q, line); });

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

QList<QMenu*> EditorPage::Menus() const {
    return {taskMenu_, editMenu_};
}

bool EditorPage::eventFilter(QObject* watched, QEvent* event) {
    // The fields leave Ctrl+Z and Ctrl+Shift+Z to the page's undo stack.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
            key->keyCombination() == QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_Z)) {
            event->ignore();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool EditorPage::IsModified() const {
    return pendingChanges_ || !undo_->isClean();
}

bool EditorPage::MayClose() {
    if (!IsModified())
        return true;
    const QString name =
        path_.isEmpty() ? QStringLiteral("новое задание") : QFileInfo(path_).fileName();
    switch (prompts_.AskSave(this, QStringLiteral("Сохранить изменения в файле «%1»?").arg(name))) {
        case Prompts::SaveAnswer::Save:
            return SaveTask();
        case Prompts::SaveAnswer::Discard:
            return true;
        case Prompts::SaveAnswer::Cancel:
            return false;
    }
    return false;
}

bool EditorPage::NewTask() {
    if (!MayClose())
        return false;
    teaching::TaskModel model;
    model.Insert(1, TaskQuestion{});
    LoadModel(std::move(model), QString());
    SetStatus(QStringLiteral("Новое задание. Напишите первый вопрос и ответы к нему."));
    fields_[0]->setFocus();
    return true;
}

bool EditorPage::OpenTask() {
    if (!MayClose())
        return false;
    QString folder = path_.isEmpty() ? QString() : QFileInfo(path_).absolutePath();
    if (folder.isEmpty() && !RecentFiles().isEmpty())
        folder = QFileInfo(RecentFiles().first()).absolutePath();
    if (folder.isEmpty())
        folder = QDir::homePath();
    const QString path = prompts_.ChooseTaskToOpen(this, folder);
    if (path.isEmpty())
        return false;
    return OpenTask(path);
}

bool EditorPage::OpenTask(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    try {
        LoadModel(teaching::TaskModel::Open(Native(absolute)), absolute);
    } catch (const platform::EInOutError& error) {
        prompts_.Warn(this, QStringLiteral("Не удалось открыть файл «%1»: %2.")
                                .arg(absolute, FileErrorText(error)));
        return false;
    }
    RememberRecent(absolute);
    SetStatus(
        QStringLiteral("Открыт файл «%1»: вопросов %2.").arg(absolute).arg(model_.QuestionCount()));
    return true;
}

void EditorPage::LoadModel(teaching::TaskModel model, const QString& path) {
    undo_->clear();
    questions_->Reset([&] { model_ = std::move(model); });
    path_ = path;
    pendingChanges_ = !model_.Changes().empty();
    undo_->setClean();
    current_ = model_.QuestionCount() > 0 ? 1 : 0;
    SelectCurrentRow();
    ShowCurrent();
    UpdateNotice();
    UpdateState();
}

bool EditorPage::SaveTask() {
    if (path_.isEmpty())
        return SaveTaskAs();
    return SaveTo(path_);
}

bool EditorPage::SaveTaskAs() {
    QString suggested = path_;
    if (suggested.isEmpty()) {
        const QStringList recent = RecentFiles();
        const QString folder =
            recent.isEmpty() ? QDir::homePath() : QFileInfo(recent.first()).absolutePath();
        suggested = QDir(folder).filePath(QStringLiteral("задание.txt"));
    }
    QString path = prompts_.ChooseTaskToSave(this, suggested);
    if (path.isEmpty())
        return false;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".txt");
    return SaveTo(QFileInfo(path).absoluteFilePath());
}

EditorPage::CarriedPictures EditorPage::CarryPictures(const QString& toFolder) {
    CarriedPictures carried;
    const QString fromFolder = TaskFolder();
    if (fromFolder.isEmpty() ||
        QFileInfo(fromFolder).canonicalFilePath() == QFileInfo(toFolder).canonicalFilePath())
        return carried;
    const QString sub = QString::fromUtf8(teaching::kPictureFolder);
    const QDir target(QDir(toFolder).filePath(sub));
    // Names planned for this save, by the file they copy, and every name in use (Windows tells
    // names apart without regard to case).
    std::map<QString, std::pair<std::string, std::size_t>> planned;
    QStringList taken = target.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (int q = 1; q <= model_.QuestionCount(); ++q) {
        const std::string name = model_.Field(q, TaskField::Picture);
        // A name from the root or the network is found from any folder.
        if (name.empty() || name[0] == '/' || name[0] == '\\')
            continue;
        const QString source = Q(PicturePathOf(q));
        const QFileInfo sourceInfo(source);
        if (!sourceInfo.isFile())
            continue;  // missing already: the check says so
        const QString there =
            Q(teaching::PicturePath(Native(toFolder), name, settings_.networkRoot));
        if (QFileInfo(there).isFile() && SameBytes(source, there))
            continue;
        auto found = planned.find(sourceInfo.canonicalFilePath());
        if (found == planned.end()) {
            carried.copies.push_back({source, QString()});
            const std::string file = teaching::SafePictureName(
                sourceInfo.completeBaseName().toStdString(),
                sourceInfo.suffix().toLower().toStdString(), [&](const std::string& candidate) {
                    return taken.contains(Q(candidate), Qt::CaseInsensitive);
                });
            taken << Q(file);
            carried.copies.back().to = target.filePath(Q(file));
            found = planned
                        .emplace(sourceInfo.canonicalFilePath(),
                                 std::make_pair(file, carried.copies.size() - 1))
                        .first;
        }
        carried.renames.push_back(
            {q, std::string(teaching::kPictureFolder) + "/" + found->second.first,
             found->second.second});
    }
    return carried;
}

bool EditorPage::SaveTo(const QString& path) {
    // Saved into another folder, the task takes its pictures with it; what cannot be copied is
    // named before anything is written.
    CarriedPictures carried = CarryPictures(QFileInfo(path).absolutePath());
    QStringList created;
    QStringList missing;
    if (!carried.copies.empty()) {
        const QString sub = QString::fromUtf8(teaching::kPictureFolder);
        QDir folder(QFileInfo(path).absolutePath());
        const bool haveFolder = folder.exists(sub) || folder.mkdir(sub);
        for (CarriedPictures::Copy& copy : carried.copies) {
            copy.done = haveFolder && QFile::copy(copy.from, copy.to);
            if (copy.done)
                created << copy.to;
            else
                missing << QFileInfo(copy.from).fileName();
        }
        if (!missing.isEmpty() &&
            !prompts_.Confirm(
                this, QStringLiteral("Рисунки не удалось скопировать в папку «%1»: %2. В этой "
                                     "папке ученик увидит вместо них сообщение об ошибке, и тест "
                                     "не начнётся.\n\nСохранить задание без них?")
                          .arg(folder.filePath(sub), missing.join(QStringLiteral(", "))))) {
            for (const QString& file : created)
                QFile::remove(file);
            return false;
        }
    }
    // The copied pictures are named in the task; the current question stays selected.
    const int shown = current_;
    bool renamed = false;
    for (const CarriedPictures::Rename& rename : carried.renames) {
        if (!carried.copies[rename.copy].done)
            continue;
        if (!renamed)
            undo_->beginMacro(QStringLiteral("перенос рисунков"));
        renamed = true;
        undo_->push(new FieldCommand(*this, rename.q, TaskField::Picture,
                                     model_.Question(rename.q)[TaskField::Picture], rename.name));
    }
    if (renamed) {
        undo_->endMacro();
        SelectQuestion(shown);
    }
    const auto giveBack = [&] {
        if (renamed) {
            undo_->undo();
            SelectQuestion(shown);
        }
        for (const QString& file : created)
            QFile::remove(file);
    };
    teaching::EncodedTask saved;
    for (;;) {
        try {
            saved = model_.Save(Native(path));
            break;
        } catch (const teaching::EditRefused& refused) {
            if (refused.Why() != teaching::EditRefused::Reason::Encoding) {
                prompts_.Warn(this, Q(refused.what()));
                giveBack();
                return false;
            }
            if (!prompts_.Confirm(this, Q(refused.what()) +
                                            QStringLiteral("\n\nСохранить файл в кодировке UTF-8? "
                                                           "Программа ученика читает и её."))) {
                giveBack();
                return false;
            }
            model_.SetEncoding(platform::TextEncoding::Utf8, true);
        } catch (const platform::EInOutError& error) {
            prompts_.Warn(this, QStringLiteral("Задание не сохранено в файл «%1»: %2. Прежний файл "
                                               "не изменён.")
                                    .arg(path, FileErrorText(error)));
            giveBack();
            return false;
        }
    }
    path_ = path;
    pendingChanges_ = false;
    undo_->setClean();
    RememberRecent(path);
    UpdateNotice();
    UpdateState();
    UpdatePicture();
    QString status =
        QStringLiteral("Сохранено: «%1», вопросов %2.").arg(path).arg(model_.QuestionCount());
    if (!created.isEmpty())
        status += QStringLiteral(" Рисунков скопировано в папку «%1»: %2.")
                      .arg(QString::fromUtf8(teaching::kPictureFolder))
                      .arg(created.size());
    if (!missing.isEmpty())
        status += QStringLiteral(" Не скопированы: %1.").arg(missing.join(QStringLiteral(", ")));
    SetStatus(status);
    if (!saved.reason.empty())
        prompts_.Inform(this, Q(saved.reason));
    return true;
}

void EditorPage::AddQuestion() {
    const int at = current_ + 1;
    undo_->push(new InsertCommand(*this, at, TaskQuestion{},
                                  QStringLiteral("добавление вопроса %1").arg(at)));
    fields_[0]->setFocus();
}

void EditorPage::DuplicateQuestion() {
    if (current_ == 0)
        return;
    undo_->push(new InsertCommand(*this, current_ + 1, model_.Question(current_),
                                  QStringLiteral("копия вопроса %1").arg(current_)));
}

void EditorPage::DeleteQuestion() {
    if (current_ == 0)
        return;
    undo_->push(new RemoveCommand(*this, current_));
}

void EditorPage::MoveQuestion(int by) {
    const int to = current_ + by;
    if (current_ == 0 || to < 1 || to > model_.QuestionCount())
        return;
    undo_->push(new MoveCommand(*this, current_, to));
}

void EditorPage::FieldEdited(TaskField field, const QString& typed) {
    if (updating_ || current_ == 0)
        return;
    QString text = typed;
    // A pasted text of several lines becomes one line: the field is one line of the file.
    if (text.contains(u'\n') || text.contains(u'\r') || text.contains(QChar(26))) {
        text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        text.replace(u'\r', u' ');
        text.replace(u'\n', u' ');
        text.remove(QChar(26));
        QLineEdit* edit = fields_[static_cast<std::size_t>(field)];
        const int cursor = edit->cursorPosition();
        edit->setText(text);
        edit->setCursorPosition(std::min<int>(cursor, static_cast<int>(text.size())));
        SetStatus(
            QStringLiteral("Перевод строки заменён пробелом: в файле задания каждое поле "
                           "занимает одну строку."));
    }
    const std::string before = model_.Field(current_, field);
    const std::string after = text.toStdString();
    if (before == after)
        return;
    undo_->push(new FieldCommand(*this, current_, field, before, after));
}

void EditorPage::ApplyField(int q, TaskField field, const std::string& text) {
    model_.SetField(q, field, text);
    if (current_ != q)
        SelectQuestion(q);
    QLineEdit* edit = fields_[static_cast<std::size_t>(field)];
    const QString shown = Q(text);
    if (edit->text() != shown) {
        updating_ = true;
        edit->setText(shown);
        updating_ = false;
    }
    if (field == TaskField::Question)
        questions_->TextChanged(q);
    if (field == TaskField::Picture)
        UpdatePicture();
    UpdatePreview();
}

void EditorPage::ApplyInsert(int at, const TaskQuestion& question) {
    questions_->Insert(at, [&] { model_.Insert(at, question); });
    current_ = at;
    SelectCurrentRow();
    ShowCurrent();
}

TaskQuestion EditorPage::ApplyRemove(int q) {
    TaskQuestion removed;
    questions_->Remove(q, [&] { removed = model_.Remove(q); });
    current_ = std::min(q, model_.QuestionCount());
    SelectCurrentRow();
    ShowCurrent();
    return removed;
}

void EditorPage::ApplyMove(int from, int to) {
    questions_->Move(from, to, [&] { model_.Move(from, to); });
    current_ = to;
    SelectCurrentRow();
    ShowCurrent();
}

void EditorPage::SelectQuestion(int q) {
    if (q < 1 || q > model_.QuestionCount())
        return;
    current_ = q;
    SelectCurrentRow();
    ShowCurrent();
}

void EditorPage::SelectCurrentRow() {
    updating_ = true;
    if (current_ > 0) {
        const QModelIndex row = questions_->index(current_ - 1);
        list_->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
    } else {
        list_->selectionModel()->clearCurrentIndex();
    }
    updating_ = false;
}

void EditorPage::ShowCurrent() {
    const bool any = current_ > 0;
    const TaskQuestion question = any ? model_.Question(current_) : TaskQuestion{};
    updating_ = true;
    for (int f = 0; f < teaching::kTaskFieldCount; ++f) {
        QLineEdit* edit = fields_[static_cast<std::size_t>(f)];
        edit->setEnabled(any);
        const QString text = Q(question.fields[static_cast<std::size_t>(f)]);
        if (edit->text() != text)
            edit->setText(text);
    }
    updating_ = false;
    choosePicture_->setEnabled(any);
    removePicture_->setEnabled(any);
    for (std::size_t i = 1; i < questionButtons_.size(); ++i)
        questionButtons_[i]->setEnabled(any);
    questionButtons_[3]->setEnabled(current_ > 1);
    questionButtons_[4]->setEnabled(any && current_ < model_.QuestionCount());
    UpdatePicture();
    UpdatePreview();
}

QString EditorPage::TaskFolder() const {
    return path_.isEmpty() ? QString() : QFileInfo(path_).absolutePath();
}

std::string EditorPage::PicturePathOf(int q) const {
    if (q < 1 || q > model_.QuestionCount())
        return {};
    const std::string name = model_.Field(q, TaskField::Picture);
    if (name.empty())
        return {};
    return teaching::PicturePath(Native(TaskFolder()), name, settings_.networkRoot);
}

bool EditorPage::PictureWaitsForTheFile(const std::string& name) const {
    return path_.isEmpty() && !name.empty() && name[0] != '/' && name[0] != '\\';
}

void EditorPage::UpdatePicture() {
    picture_->clear();
    if (current_ == 0) {
        pictureNote_->clear();
        return;
    }
    const std::string name = model_.Field(current_, TaskField::Picture);
    if (name.empty()) {
        pictureNote_->setText(QStringLiteral("Без рисунка."));
        return;
    }
    if (PictureWaitsForTheFile(name)) {
        pictureNote_->setText(PictureWaitsNote());
        return;
    }
    try {
        // Named in its errors as the pupil's window names it: as the task writes it.
        const QImage image = pictures::LoadPicture(PicturePathOf(current_), name);
        picture_->setPixmap(QPixmap::fromImage(image));
        QString note = QStringLiteral("Рисунок %1 × %2.").arg(image.width()).arg(image.height());
        if (image.width() > kPictureArea.width() || image.height() > kPictureArea.height()) {
            note += QStringLiteral(
                        " Ученик увидит только его левую верхнюю часть %1 × %2: "
                        "выберите рисунок заново, и он будет уменьшен.")
                        .arg(std::min(image.width(), kPictureArea.width()))
                        .arg(std::min(image.height(), kPictureArea.height()));
        }
        pictureNote_->setText(note);
    } catch (const platform::Error& error) {
        pictureNote_->setText(PictureErrorNote(error.what()));
    }
}

void EditorPage::ChoosePicture() {
    if (current_ == 0)
        return;
    if (path_.isEmpty()) {
        if (!prompts_.Confirm(this, QStringLiteral("Рисунки кладутся в папку «Рисунки» рядом с "
                                                   "файлом задания, а задание ещё не сохранено. "
                                                   "Сохранить его сейчас?")) ||
            !SaveTaskAs())
            return;
    }
    const QString source = prompts_.ChoosePicture(this, TaskFolder());
    if (source.isEmpty())
        return;
    ImportedPicture imported;
    try {
        imported = ImportPicture(source, TaskFolder(), model_.Encoding());
    } catch (const ImportFailed& failed) {
        prompts_.Warn(this, Q(failed.what()));
        return;
    }
    const int q = current_;
    QLineEdit* edit = fields_[static_cast<std::size_t>(TaskField::Picture)];
    edit->setText(imported.name);
    FieldEdited(TaskField::Picture, imported.name);
    const QString from = QFileInfo(source).fileName();
    if (imported.converted) {
        SetStatus(QStringLiteral("Рисунок «%1» (%2 × %3) переведён в BMP %4 × %5 и сохранён как "
                                 "«%6». Исходный файл не изменён.")
                      .arg(from)
                      .arg(imported.originalSize.width())
                      .arg(imported.originalSize.height())
                      .arg(imported.size.width())
                      .arg(imported.size.height())
                      .arg(imported.name));
    } else if (imported.copied) {
        SetStatus(QStringLiteral("Рисунок «%1» скопирован в «%2».").arg(from, imported.name));
    } else {
        SetStatus(QStringLiteral("Вопрос %1: рисунок «%2».").arg(q).arg(imported.name));
    }
}

void EditorPage::ShowPreview() {
    if (current_ == 0)
        return;
    if (preview_ == nullptr) {
        preview_ = new PreviewWindow(prompts_, settings_, this);
        preview_->setWindowFlag(Qt::Window);
    }
    UpdatePreview();
    preview_->show();
    preview_->raise();
}

void EditorPage::UpdatePreview() {
    if (preview_ == nullptr || current_ == 0)
        return;
    const std::string name = model_.Field(current_, TaskField::Picture);
    preview_->ShowQuestion(current_, model_.Question(current_),
                           PictureWaitsForTheFile(name) ? std::string() : PicturePathOf(current_));
}

void EditorPage::UpdateState() {
    QWidget* top = window();
    if (top != this) {
        const QString name =
            path_.isEmpty() ? QStringLiteral("Новое задание") : QFileInfo(path_).fileName();
        top->setWindowTitle(name + QStringLiteral("[*]"));
        top->setWindowModified(IsModified());
    }
    QString encoding;
    if (model_.IsNew()) {
        encoding = QStringLiteral(
            "Кодировка будет выбрана при сохранении: Windows-1251, если "
            "все буквы в ней есть, иначе UTF-8.");
    } else if (model_.Encoding() == platform::TextEncoding::Cp1251) {
        encoding = QStringLiteral("Кодировка файла: Windows-1251.");
    } else {
        encoding = model_.ByteOrderMark()
                       ? QStringLiteral("Кодировка файла: UTF-8 с меткой порядка байтов.")
                       : QStringLiteral("Кодировка файла: UTF-8.");
    }
    encoding_->setText(encoding + QStringLiteral(" Вопросов: %1.").arg(model_.QuestionCount()));
    ScheduleCheck();
}

void EditorPage::ScheduleCheck() {
    ++revision_;
    // The check runs beside the typing, but a task this large would keep a core busy for a
    // second after every pause: it is checked when the teacher asks.
    if (model_.QuestionCount() > kLiveCheckLimit) {
        checkTimer_->stop();
        // What was found before is about another task or an older state of this one.
        findings_->Clear();
        findingsSummary_->setText(
            QStringLiteral("В задании больше %1 вопросов: проверка — по кнопке «Проверить» (F7).")
                .arg(kLiveCheckLimit));
        return;
    }
    checkTimer_->start();
}

// What a check on its thread brings back.
struct EditorPage::LiveCheck {
    std::uint64_t revision = 0;
    std::string refused;  // the task cannot be saved: why
    // A letter code page 1251 has no form for: why the task was checked as UTF-8.
    std::string encodingNote;
    std::string failed;  // the check could not read its copy: the error's text
    teaching::CheckReport report;
    // blank[q]: question q has nothing written in it yet.
    std::vector<bool> blank;
};

void EditorPage::CheckNow() {
    checkTimer_->stop();
    if (checkThread_ != nullptr) {
        checkAgain_ = true;
        return;
    }
    // The thread works on a copy of the task (which shares the opened file's bytes) and on
    // fonts and a picture loader no other thread uses.
    auto task = std::make_shared<const teaching::TaskModel>(model_);
    const std::string copy = Native(checkFolder_.filePath(QStringLiteral("задание.txt")));
    // Pictures are looked up beside the task file, not beside its copy.
    const std::string pictureFolder = path_.isEmpty() ? std::string() : Native(TaskFolder());
    const std::uint64_t revision = revision_;
    const teaching::PictureProbe* pictures = checkPictures_.get();
    const teaching::TextMeasure* measure = checkFonts_.get();
    checkThread_ = QThread::create([this, task, copy, pictureFolder, revision, pictures, measure] {
        LiveCheck check;
        check.revision = revision;
        try {
            teaching::EncodedTask encoded;
            try {
                encoded = task->Encode();
            } catch (const teaching::EditRefused& refused) {
                if (refused.Why() != teaching::EditRefused::Reason::Encoding)
                    throw;
                // Saving offers UTF-8 for a letter code page 1251 has no form for: the rest of
                // the task is checked as it will then be saved.
                teaching::TaskModel utf8 = *task;
                utf8.SetEncoding(platform::TextEncoding::Utf8, true);
                encoded = utf8.Encode();
                check.encodingNote = refused.what();
            }
            platform::ReplaceFile(copy, encoded.bytes);
            teaching::CheckOptions options;
            options.pictureFolder = pictureFolder;
            options.pictures = pictures;
            options.measure = measure;
            check.report = teaching::CheckTaskFile(copy, options);
            check.blank.assign(static_cast<std::size_t>(task->QuestionCount()) + 1, false);
            for (std::int32_t q = 1; q <= task->QuestionCount(); ++q) {
                bool blank = true;
                for (int f = 0; f < teaching::kTaskFieldCount && blank; ++f)
                    blank = task->Field(q, static_cast<TaskField>(f)).empty();
                check.blank[static_cast<std::size_t>(q)] = blank;
            }
        } catch (const teaching::EditRefused& refused) {
            check.refused = refused.what();
        } catch (const platform::Error& error) {
            check.failed = error.what();
        }
        QMetaObject::invokeMethod(
            this, [this, check = std::move(check)] { CheckDone(check); }, Qt::QueuedConnection);
    });
    checkThread_->start();
}

void EditorPage::CheckDone(const LiveCheck& check) {
    checkThread_->wait();
    delete checkThread_;
    checkThread_ = nullptr;
    if (check.revision != revision_ || checkAgain_) {
        // The task changed meanwhile: check it as it is now, unless it has grown past what is
        // checked without being asked.
        const bool asked = checkAgain_;
        checkAgain_ = false;
        if (asked || model_.QuestionCount() <= kLiveCheckLimit)
            CheckNow();
        return;
    }
    std::vector<FindingsList::Finding> rows;
    // What the list shows, counted as it is listed.
    std::int64_t errors = 0;
    std::int64_t warnings = 0;
    const auto addItem = [&](teaching::Severity severity, int question, std::int64_t line,
                             const QString& text) {
        const bool isError = severity == teaching::Severity::Error;
        ++(isError ? errors : warnings);
        rows.push_back({isError, text, question, line});
    };
    if (!check.refused.empty()) {
        addItem(teaching::Severity::Error, 0, 0, Q(check.refused));
        findings_->SetFindings(std::move(rows));
        findingsSummary_->setText(QStringLiteral("Проверка: задание нельзя сохранить."));
        questions_->SetMarks({});
        return;
    }
    if (!check.failed.empty()) {
        findings_->Clear();
        findingsSummary_->setText(
            QStringLiteral("Проверка не удалась: %1").arg(Q(ui::ErrorBoxText(check.failed))));
        return;
    }
    const teaching::CheckReport& report = check.report;
    QString savedAs;  // what saving will do that the teacher must know
    if (!check.encodingNote.empty()) {
        savedAs = QStringLiteral(" При сохранении программа предложит кодировку UTF-8.");
        addItem(teaching::Severity::Warning, 0, 0,
                Q(check.encodingNote) +
                    QStringLiteral(" При сохранении программа предложит сохранить файл в "
                                   "кодировке UTF-8: программа ученика читает и её."));
    }
    // The question list marks each question the check found something in, errors first.
    std::vector<QuestionList::Mark> worst(static_cast<std::size_t>(model_.QuestionCount()) + 1,
                                          QuestionList::Mark::None);
    // A question with nothing written in it yet (a new task's, one just added) is a question to
    // fill in: it gets that one line instead of what its empty lines would mean in a file.
    std::vector<bool> told(worst.size(), false);
    const auto tellBlank = [&](int q) {
        if (told[static_cast<std::size_t>(q)])
            return;
        told[static_cast<std::size_t>(q)] = true;
        addItem(teaching::Severity::Warning, q,
                static_cast<std::int64_t>(q - 1) * teaching::kTaskFieldCount + 1,
                QStringLiteral("Вопрос %1 пуст: напишите вопрос и ответы.").arg(q));
        worst[static_cast<std::size_t>(q)] = QuestionList::Mark::Warning;
    };
    // Past the findings listed, the check only counts: those are told in the summary too.
    std::int64_t listedErrors = 0;
    for (const teaching::Finding& finding : report.findings) {
        const bool isError = finding.severity == teaching::Severity::Error;
        listedErrors += isError ? 1 : 0;
        const bool ofQuestion = finding.question >= 1 && finding.question <= model_.QuestionCount();
        if (ofQuestion && check.blank[static_cast<std::size_t>(finding.question)]) {
            tellBlank(finding.question);
            continue;
        }
        addItem(finding.severity, finding.question, finding.line, Q(finding.message));
        if (ofQuestion) {
            QuestionList::Mark& mark = worst[static_cast<std::size_t>(finding.question)];
            mark =
                std::max(mark, isError ? QuestionList::Mark::Error : QuestionList::Mark::Warning);
        }
    }
    findings_->SetFindings(std::move(rows));
    questions_->SetMarks(worst);
    const std::int64_t listedWarnings =
        static_cast<std::int64_t>(report.findings.size()) - listedErrors;
    errors += report.ErrorCount() - listedErrors;
    warnings += report.WarningCount() - listedWarnings;
    if (errors == 0 && warnings == 0) {
        findingsSummary_->setText(QStringLiteral("Проверка: ошибок нет."));
    } else {
        findingsSummary_->setText(QStringLiteral("Проверка: ошибок %1, предупреждений %2.%3 "
                                                 "Нажмите на строку, чтобы перейти к вопросу.")
                                      .arg(errors)
                                      .arg(warnings)
                                      .arg(savedAs));
    }
}

void EditorPage::FindingChosen(int q, qint64 line) {
    if (q < 1 || q > model_.QuestionCount())
        return;
    SelectQuestion(q);
    // The check counts the lines of the file as saved: six a question, in field order.
    const qlonglong first = static_cast<qlonglong>(q - 1) * teaching::kTaskFieldCount + 1;
    int field = 0;
    if (line >= first && line < first + teaching::kTaskFieldCount)
        field = static_cast<int>(line - first);
    fields_[static_cast<std::size_t>(field)]->setFocus();
}

void EditorPage::UpdateNotice() {
    if (!pendingChanges_) {
        notice_->hide();
        notice_->clear();
        return;
    }
    QString text = QStringLiteral("Файл будет сохранён не так, как он записан сейчас:");
    for (const std::string& change : model_.Changes())
        text += QStringLiteral("\n• ") + Q(change);
    notice_->setText(text);
    notice_->show();
}

void EditorPage::SetStatus(const QString& text) {
    status_->setText(text);
}

QStringList EditorPage::RecentFiles() const {
    return Settings().value(kRecentKey).toStringList();
}

void EditorPage::RememberRecent(const QString& path) {
    QStringList recent = RecentFiles();
    recent.removeAll(path);
    recent.prepend(path);
    while (recent.size() > kRecentCount)
        recent.removeLast();
    QSettings settings = Settings();
    settings.setValue(kRecentKey, recent);
    RebuildRecentMenu();
}

void EditorPage::RebuildRecentMenu() {
    recentMenu_->clear();
    const QStringList recent = RecentFiles();
    for (const QString& path : recent) {
        QAction* action = recentMenu_->addAction(path);
        connect(action, &QAction::triggered, this, [this, path] {
            if (MayClose())
                OpenTask(path);
        });
    }
    recentMenu_->setEnabled(!recent.isEmpty());
}

}  // namespace teacher
