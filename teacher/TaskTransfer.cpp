/*
 * Moves questions between the page's open task and files: it imports quiz files, exports the task,
 * and writes test variants and a printable PDF. An operation has two forms: the one without
 * arguments asks the chooser and gives false when the user cancels, the other does the work with
 * what was chosen. Only import changes the task, through the page's undo stack; the others read
 * the page's model and write files. File errors caught on the way become warnings through the
 * prompts, and what the readers and writers found is listed by Tell.
 */
#include "teacher/TaskTransfer.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QUndoCommand>
#include <QUndoStack>

#include <algorithm>
#include <utility>

#include "platform/Errors.h"
#include "platform/SaveFile.h"
#include "platform/TextFile.h"
#include "teacher/EditorPage.h"
#include "teacher/Prompts.h"
#include "teaching/Variants.h"
#include "teaching/fit/Paper.h"

namespace teacher {

namespace {

using teaching::QuizFormat;

// The path in the bytes of the system's file name encoding, as the platform and teaching functions
// take it. MakeVariants turns such names back with QFile::decodeName before showing them.
std::string Native(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The findings shown at most in one box; the rest are counted.
constexpr std::size_t kShownFindings = 15;

// `filter` is both the text in the dialog's list and the key by which FileWithFilter recognises
// the choice, so no two entries may share it.
struct FormatFilter {
    QuizFormat format;
    const char* filter;
    // Lower case and without the dot: it is compared with a lowered suffix.
    const char* extension;
};
// The order here is the order of the dialogs' list. A format without an entry, such as
// QuizFormat::Task, is not offered.
constexpr FormatFilter kFilters[] = {
    {QuizFormat::MoodleXml, "Moodle XML (*.xml)", "xml"},
    {QuizFormat::Gift, "GIFT (*.gift *.txt)", "gift"},
    {QuizFormat::Aiken, "Aiken (*.txt *.aiken)", "txt"},
    {QuizFormat::Csv, "Таблица CSV (*.csv)", "csv"},
};

// Qt parts the filters of one dialog by ";;".
QString Filters() {
    QStringList filters;
    for (const FormatFilter& f : kFilters)
        filters << QString::fromUtf8(f.filter);
    return filters.join(QStringLiteral(";;"));
}

// The chosen file with its format, or nothing for the empty path of a cancelled dialog. Examples:
// "a.xml" under the GIFT filter is Moodle XML, "a.txt" under the GIFT filter stays GIFT, and
// "a.txt" with a filter not in the table is Aiken.
std::optional<QuizFile> FileWithFilter(const QString& path, const QString& filter) {
    if (path.isEmpty())
        return std::nullopt;
    // GIFT stands when neither the filter nor the extension settles the format.
    QuizFile file{path, QuizFormat::Gift};
    const QString suffix = QFileInfo(path).suffix().toLower();
    bool byFilter = false;
    for (const FormatFilter& f : kFilters) {
        if (filter == QString::fromUtf8(f.filter)) {
            file.format = f.format;
            byFilter = true;
        }
    }
    // An extension that names its format wins over the list's choice.
    for (const FormatFilter& f : kFilters) {
        // "txt" is left out because both the GIFT and the Aiken filters list *.txt: the extension
        // alone doesn't tell them apart, so the list's choice must hold.
        if (suffix == QLatin1String(f.extension) && suffix != QLatin1String("txt"))
            file.format = f.format;
    }
    // Only when no filter was recognised; otherwise this would turn a .txt file chosen as GIFT
    // into Aiken.
    if (!byFilter && suffix == QLatin1String("txt"))
        file.format = QuizFormat::Aiken;
    return file;
}

// Puts all the questions of one import into the task as a single undo step.
class ImportCommand : public QUndoCommand {
  public:
    // Changes nothing by itself: QUndoStack::push calls redo at once, and that makes the first
    // insertion. `at` is the one-based position of the first question.
    ImportCommand(EditorPage& page, int at, std::vector<teaching::TaskQuestion> questions,
                  const QString& text)
        : QUndoCommand(text), page_(page), at_(at), questions_(std::move(questions)) {}
    // Ascending, so that each question lands right after the one before: three questions at 6 go
    // in at 6, 7 and 8, in the file's order.
    void redo() override {
        for (std::size_t i = 0; i < questions_.size(); ++i)
            page_.ApplyInsert(at_ + static_cast<int>(i), questions_[i]);
    }
    // From the last to the first, so that a removal doesn't shift the ones still to go: 8, 7, 6.
    // The index runs from size() to 1 and is lowered in the call, since an unsigned counter can't
    // pass below zero.
    void undo() override {
        for (std::size_t i = questions_.size(); i > 0; --i)
            page_.ApplyRemove(at_ + static_cast<int>(i) - 1);
    }

  private:
    // A reference, so the page must outlive the command.
    EditorPage& page_;
    int at_;
    // Kept after the insertion, since a redo after an undo inserts from here again.
    std::vector<teaching::TaskQuestion> questions_;
};

// The number with the Russian noun in the form it asks for: one, a few, or many.
QString Questions(std::int64_t n) {
    return QString::fromStdString(teaching::Plural(n, "вопрос", "вопроса", "вопросов"));
}

// The variants dialog: how many, of how many questions, the files' names, the seed.
class VariantsDialog : public QDialog {
  public:
    VariantsDialog(QWidget* parent, int bankSize, const QString& prefix) : QDialog(parent) {
        setWindowTitle(QStringLiteral("Варианты"));
        setObjectName(QStringLiteral("VariantsDialog"));
        auto* form = new QFormLayout(this);
        form->addRow(new QLabel(
            QStringLiteral("Из %1 задания составить варианты: каждый вопрос используется "
                           "поровну, в одном варианте ни один не повторяется.")
                .arg(Questions(bankSize)),
            this));
        variants_ = new QSpinBox(this);
        variants_->setObjectName(QStringLiteral("VariantCount"));
        variants_->setRange(1, 100);
        variants_->setValue(4);
        form->addRow(QStringLiteral("Вариантов:"), variants_);
        questions_ = new QSpinBox(this);
        questions_->setObjectName(QStringLiteral("QuestionsPerVariant"));
        // The inner max keeps the range valid for an empty task, where the upper end would
        // otherwise be 0, below the lower.
        questions_->setRange(1, std::max(1, bankSize));
        // Ten questions, or the whole bank when it is smaller: a bank of 30 gives 10, of 6 gives
        // 6, of 0 gives 1.
        questions_->setValue(std::min(10, std::max(1, bankSize)));
        form->addRow(QStringLiteral("Вопросов в варианте:"), questions_);
        prefix_ = new QLineEdit(prefix, this);
        prefix_->setObjectName(QStringLiteral("VariantPrefix"));
        auto* choose = new QPushButton(QStringLiteral("…"), this);
        // A save dialog is used to pick a name, though no file of exactly that name is written:
        // the result is only the beginning of the variants' names.
        connect(choose, &QPushButton::clicked, this, [this] {
            const QString chosen = QFileDialog::getSaveFileName(
                this, QStringLiteral("Имя файлов вариантов"), prefix_->text());
            // A cancelled dialog leaves the line as it was. A ".txt" ending is cut, as the number
            // and the ending are added later: "test.txt" becomes "test", which gives "test-1.txt".
            if (!chosen.isEmpty())
                prefix_->setText(chosen.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive)
                                     ? chosen.chopped(4)
                                     : chosen);
        });
        auto* row = new QHBoxLayout;
        row->addWidget(prefix_);
        row->addWidget(choose);
        form->addRow(QStringLiteral("Файлы (к имени добавится -1.txt, -2.txt …):"), row);
        // A line of text, since a seed may take 64 bits and a QSpinBox holds only an int.
        seed_ = new QLineEdit(this);
        seed_->setObjectName(QStringLiteral("VariantSeed"));
        seed_->setPlaceholderText(QStringLiteral("случайное"));
        form->addRow(QStringLiteral("Число для повторения:"), seed_);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Составить"));
        buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        form->addRow(buttons);
    }

    // Reads the fields as they stand; Variants calls it after the dialog was accepted and before
    // it is destroyed.
    VariantsRequest Request() const {
        VariantsRequest request;
        request.variants = variants_->value();
        request.questions = questions_->value();
        request.prefix = prefix_->text();
        bool ok = false;
        // An empty line, letters or a number too big for 64 bits leave the seed unset, and
        // MakeVariants then draws a fresh one.
        const qulonglong seed = seed_->text().trimmed().toULongLong(&ok);
        if (ok)
            request.seed = seed;
        return request;
    }

  private:
    QSpinBox* variants_;
    QSpinBox* questions_;
    QLineEdit* prefix_;
    QLineEdit* seed_;
};

}  // namespace

// Qt returns the chosen filter through the last argument, and FileWithFilter needs it to tell the
// formats that share *.txt apart.
std::optional<QuizFile> DesktopTransferChooser::ImportFile(QWidget* parent, const QString& folder) {
    QString filter;
    const QString path = QFileDialog::getOpenFileName(parent, QStringLiteral("Импорт вопросов"),
                                                      folder, Filters(), &filter);
    return FileWithFilter(path, filter);
}

std::optional<QuizFile> DesktopTransferChooser::ExportFile(QWidget* parent,
                                                           const QString& suggested) {
    QString filter;
    const QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("Экспорт задания"),
                                                      suggested, Filters(), &filter);
    return FileWithFilter(path, filter);
}

// Blocks until the dialog is closed; anything but acceptance gives nothing.
std::optional<VariantsRequest> DesktopTransferChooser::Variants(QWidget* parent, int bankSize,
                                                                const QString& suggestedPrefix) {
    VariantsDialog dialog(parent, bankSize, suggestedPrefix);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Request();
}

// An empty string means the user cancelled.
QString DesktopTransferChooser::PaperFile(QWidget* parent, const QString& suggested) {
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Печатный вариант"), suggested,
                                        QStringLiteral("PDF (*.pdf)"));
}

// The page and the prompts are kept by reference and must outlive this object. The desktop dialogs
// serve until SetChooser puts another chooser in their place.
TaskTransfer::TaskTransfer(EditorPage& page, Prompts& prompts, std::string networkRoot)
    : page_(page),
      prompts_(prompts),
      networkRoot_(std::move(networkRoot)),
      chooser_(std::make_unique<DesktopTransferChooser>()) {}

TaskTransfer::~TaskTransfer() = default;

// Takes ownership and destroys the former chooser. It must not be null: the methods that ask call
// it without a check.
void TaskTransfer::SetChooser(std::unique_ptr<TransferChooser> chooser) {
    chooser_ = std::move(chooser);
}

// Empty for a task that has no file yet, and callers must allow for that.
QString TaskTransfer::TaskFolder() const {
    return page_.FilePath().isEmpty() ? QString() : QFileInfo(page_.FilePath()).absolutePath();
}

// Shows `done` and under it one line for each finding, such as "quiz.gift:12: ошибка: …". `file`
// gives only the name put before the findings; `lines` says whether their line numbers mean
// anything in that file.
void TaskTransfer::Tell(const QString& done, const QString& file,
                        const std::vector<teaching::Finding>& findings, bool lines) {
    QString text = done;
    // An error among the findings not listed still makes the box a warning.
    const bool errors =
        std::any_of(findings.begin(), findings.end(), [](const teaching::Finding& finding) {
            return finding.severity == teaching::Severity::Error;
        });
    const QString name = QFileInfo(file).fileName();
    for (std::size_t i = 0; i < findings.size(); ++i) {
        const teaching::Finding& finding = findings[i];
        // With 20 findings those at 0 to 14 are listed, and here 20 - 15 = 5 are counted as the
        // rest. With exactly 15 the loop ends before this is reached.
        if (i == kShownFindings) {
            text += QStringLiteral("\n… и ещё %1.")
                        .arg(QString::fromStdString(
                            teaching::Plural(static_cast<std::int64_t>(findings.size() - i),
                                             "находка", "находки", "находок")));
            break;
        }
        text += QStringLiteral("\n") + name;
        // A line of 0 marks a finding that belongs to no one line.
        if (lines && finding.line > 0)
            text += QStringLiteral(":%1").arg(finding.line);
        text += finding.severity == teaching::Severity::Error
                    ? QStringLiteral(": ошибка: ")
                    : QStringLiteral(": предупреждение: ");
        text += QString::fromStdString(finding.message);
    }
    if (errors)
        prompts_.Warn(&page_, text);
    else
        prompts_.Inform(&page_, text);
}

// A cancelled choice gives false with no message.
bool TaskTransfer::Import() {
    const std::optional<QuizFile> file = chooser_->ImportFile(&page_, TaskFolder());
    return file && Import(*file);
}

// Reads the file whole, turns it into task questions and appends them. True only when at least one
// question was added; the findings are shown either way.
bool TaskTransfer::Import(const QuizFile& file) {
    std::optional<std::string> bytes;
    try {
        platform::InputFile input(Native(file.path));
        std::string read;
        std::string buffer(platform::kReadChunk, '\0');
        // Read gives 0 at the end of the file, which ends the loop.
        while (const std::size_t got = input.Read(buffer.data(), buffer.size())) {
            read.append(buffer.data(), got);
            // Checked after each chunk, so an oversized file is given up after at most one chunk
            // beyond the limit and is not read to its end. A file of exactly the limit passes.
            if (read.size() > teaching::kMaxQuizBytes) {
                prompts_.Warn(&page_, QStringLiteral("Файл «%1» больше 256 МБ: это не тест.")
                                          .arg(QFileInfo(file.path).fileName()));
                return false;
            }
        }
        input.Close();
        bytes = std::move(read);
    } catch (const platform::EInOutError& error) {
        prompts_.Warn(&page_,
                      QStringLiteral("Файл «%1» не удалось прочитать: %2")
                          .arg(QFileInfo(file.path).fileName(),
                               QString::fromStdString(teaching::ErrorBoxText(error.what()))));
        return false;
    }
    const teaching::TaskModel& model = page_.Model();
    // A new task has no encoding to keep to, so ToTask gets none; otherwise it is told the
    // encoding the task already has.
    std::optional<platform::TextEncoding> encoding;
    if (!model.IsNew())
        encoding = model.Encoding();
    // The picture store works in the task's folder. A task without a file has no folder, and
    // ToTask then gets a null store.
    std::unique_ptr<teaching::fit::PupilPictureStore> store;
    if (!page_.FilePath().isEmpty())
        store = std::make_unique<teaching::fit::PupilPictureStore>(Native(TaskFolder()));
    teaching::TaskImport import =
        teaching::ToTask(teaching::ReadQuiz(file.format, *bytes), encoding, store.get());
    // Taken now, because the questions are moved into the command below and the count is still
    // needed for the messages.
    const auto count = static_cast<std::int64_t>(import.questions.size());
    // With nothing to add no command is pushed, so the undo history gets no empty step.
    if (count > 0) {
        // Positions count from one: a task of 5 questions takes the first new one at 6.
        const int at = model.QuestionCount() + 1;
        // The stack takes ownership of the command and runs its redo within push, so the questions
        // are already in the task when the first of them is selected below.
        page_.UndoStack().push(
            new ImportCommand(page_, at, std::move(import.questions),
                              QStringLiteral("импорт %1").arg(Questions(count))));
        page_.SelectQuestion(at);
    }
    const QString done =
        count > 0
            ? QStringLiteral("Из файла «%1» (%2) в конец задания добавлено: %3.")
                  .arg(QFileInfo(file.path).fileName(),
                       QString::fromUtf8(teaching::QuizFormatName(file.format)), Questions(count))
            : QStringLiteral("Из файла «%1» (%2) не добавлено ни одного вопроса.")
                  .arg(QFileInfo(file.path).fileName(),
                       QString::fromUtf8(teaching::QuizFormatName(file.format)));
    // The findings speak of the imported file, so its name and line numbers go with them.
    Tell(done, file.path, import.findings, true);
    return count > 0;
}

// Suggests the task's own name beside it with .xml: "algebra.v2.txt" gives "algebra.v2.xml", since
// completeBaseName cuts only the last suffix.
bool TaskTransfer::Export() {
    const QString suggested = page_.FilePath().isEmpty()
                                  ? QString()
                                  : TaskFolder() + QLatin1Char('/') +
                                        QFileInfo(page_.FilePath()).completeBaseName() +
                                        QStringLiteral(".xml");
    const std::optional<QuizFile> file = chooser_->ExportFile(&page_, suggested);
    return file && Export(*file);
}

// Makes the whole file in memory and only then replaces the target. Questions the format can't
// take are told as findings and don't stop the export.
bool TaskTransfer::Export(const QuizFile& file) {
    const std::vector<teaching::TaskQuestion>& questions = page_.Model().Questions();
    teaching::QuizWritten written;
    // Only the Moodle XML writer is given the pictures.
    const teaching::fit::WebPictures pictures(Native(TaskFolder()), networkRoot_);
    switch (file.format) {
        case QuizFormat::Aiken:
            written = teaching::WriteAiken(questions);
            break;
        case QuizFormat::Gift:
            written = teaching::WriteGift(questions);
            break;
        case QuizFormat::MoodleXml:
            written = teaching::WriteMoodleXml(questions, &pictures);
            break;
        case QuizFormat::Csv:
            written = teaching::WriteQuizCsv(questions);
            break;
        // Not a format of the filters' table, so the desktop chooser doesn't lead here; nothing is
        // written or told.
        case QuizFormat::Task:
            return false;
    }
    try {
        platform::ReplaceFile(Native(file.path), written.bytes);
    } catch (const platform::EInOutError& error) {
        prompts_.Warn(&page_,
                      QStringLiteral("Файл «%1» не удалось записать: %2")
                          .arg(QFileInfo(file.path).fileName(),
                               QString::fromStdString(teaching::ErrorBoxText(error.what()))));
        return false;
    }
    // Each error is taken as one question left out: 20 questions with 2 errors are told as 18
    // written. The number is right only while the writers give one error for each such question;
    // warnings don't count.
    const std::int64_t left = std::count_if(
        written.findings.begin(), written.findings.end(),
        [](const teaching::Finding& f) { return f.severity == teaching::Severity::Error; });
    // Here the findings speak of the task and not of the file just written, so the task's name
    // goes before them, and line numbers only when the task has a file they can refer to.
    Tell(QStringLiteral("Задание записано в файл «%1» (%2): %3.")
             .arg(QFileInfo(file.path).fileName(),
                  QString::fromUtf8(teaching::QuizFormatName(file.format)),
                  Questions(static_cast<std::int64_t>(questions.size()) - left)),
         page_.FilePath().isEmpty() ? QStringLiteral("задание") : page_.FilePath(),
         written.findings, !page_.FilePath().isEmpty());
    return true;
}

// The suggestion is a prefix without an ending: for "algebra.txt" it is "algebra-вариант" in the
// same folder.
bool TaskTransfer::MakeVariants() {
    const QString suggested = page_.FilePath().isEmpty()
                                  ? QStringLiteral("вариант")
                                  : TaskFolder() + QLatin1Char('/') +
                                        QFileInfo(page_.FilePath()).completeBaseName() +
                                        QStringLiteral("-вариант");
    const std::optional<VariantsRequest> request =
        chooser_->Variants(&page_, page_.Model().QuestionCount(), suggested);
    return request && MakeVariants(*request);
}

// Draws the plan of which questions go where, then writes one file a variant. Refusals carry a
// text ready for the user; a file error's text goes through ErrorBoxText first.
bool TaskTransfer::MakeVariants(const VariantsRequest& request) {
    // The seed is settled once here, so that the number told at the end is the one the plan was
    // drawn with, whether given or fresh.
    const std::uint64_t seed = request.seed.value_or(teaching::FreshSeed());
    std::vector<std::string> files;
    try {
        const auto plan = teaching::DrawVariants(page_.Model().QuestionCount(), request.variants,
                                                 request.questions, seed);
        files = teaching::WriteVariants(page_.Model(), Native(TaskFolder()), plan,
                                        Native(request.prefix), networkRoot_);
    } catch (const teaching::VariantsRefused& refused) {
        prompts_.Warn(&page_, QString::fromStdString(refused.what()));
        return false;
    } catch (const teaching::EditRefused& refused) {
        prompts_.Warn(&page_, QString::fromStdString(refused.what()));
        return false;
    } catch (const platform::EInOutError& error) {
        prompts_.Warn(&page_,
                      QStringLiteral("Варианты не удалось записать: %1")
                          .arg(QString::fromStdString(teaching::ErrorBoxText(error.what()))));
        return false;
    }
    QString text = QStringLiteral("Записаны варианты:");
    // The names come back as system bytes and are decoded for display.
    for (const std::string& file : files)
        text += QStringLiteral("\n") + QFile::decodeName(QByteArray::fromStdString(file));
    // The plan also depends on the counts, so the number repeats the variants only with the same
    // task, number of variants and questions in each.
    text += QStringLiteral("\nТе же варианты получатся снова с числом %1.").arg(seed);
    prompts_.Inform(&page_, text);
    return true;
}

// The seed isn't asked for, so each copy made this way gets a fresh one.
bool TaskTransfer::MakePaperCopy() {
    const QString suggested = page_.FilePath().isEmpty()
                                  ? QString()
                                  : TaskFolder() + QLatin1Char('/') +
                                        QFileInfo(page_.FilePath()).completeBaseName() +
                                        QStringLiteral(".pdf");
    const QString path = chooser_->PaperFile(&page_, suggested);
    return !path.isEmpty() && MakePaperCopy(path, teaching::FreshSeed());
}

// Makes the PDF in memory, then replaces the file at `path`. The caller gives the seed, which goes
// to the maker of the copy unchanged.
bool TaskTransfer::MakePaperCopy(const QString& path, std::uint64_t seed) {
    // The copy is titled by the task's file name without its ending, or by a general word for a
    // task not yet saved.
    const QString title = page_.FilePath().isEmpty()
                              ? QStringLiteral("Задание")
                              : QFileInfo(page_.FilePath()).completeBaseName();
    const teaching::fit::PaperCopy paper = teaching::fit::MakePaperCopy(
        page_.Model(), title.toStdString(), Native(TaskFolder()), networkRoot_, seed);
    try {
        platform::ReplaceFile(Native(path), paper.pdf);
    } catch (const platform::EInOutError& error) {
        prompts_.Warn(&page_,
                      QStringLiteral("Файл «%1» не удалось записать: %2")
                          .arg(QFileInfo(path).fileName(),
                               QString::fromStdString(teaching::ErrorBoxText(error.what()))));
        return false;
    }
    // As in Export, the findings are about the task, so they bear its name, and its line numbers
    // only if it has a file.
    Tell(QStringLiteral("Печатный вариант записан в файл «%1»: вопросы с ответами А–Г, место для "
                        "фамилии и класса, на отдельных листах — ключ.")
             .arg(QFileInfo(path).fileName()),
         page_.FilePath().isEmpty() ? QStringLiteral("задание") : page_.FilePath(), paper.findings,
         !page_.FilePath().isEmpty());
    return true;
}

}  // namespace teacher
