// The editor's way in and out for a task: "Импорт…" of the quiz formats teachers already have
// (Aiken, GIFT, Moodle XML, CSV), "Экспорт…" into them, "Варианты…" from the task as a bank, and
// the paper copy as a PDF. The work is done by teaching/ (Quiz.h, Variants.h) and its Qt Gui layer
// (teaching/fit/Paper.h); this only asks, calls and tells. An import adds the questions the task
// file can hold at the end of the task as one step on the editor's undo stack; every question
// left out is named in the check's words, "FILE:LINE: ошибка: …".
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "teaching/Quiz.h"

class QWidget;

namespace teacher {

class EditorPage;
class Prompts;

// A file to import or export, with its format.
struct QuizFile {
    QString path;
    teaching::QuizFormat format = teaching::QuizFormat::Gift;
};

struct VariantsRequest {
    int variants = 4;
    int questions = 10;
    std::optional<std::uint64_t> seed;  // nothing: drawn afresh
    QString prefix;                     // the files are PREFIX-1.txt …
};

// The choices the transfer asks for; tests answer them without a dialog.
class TransferChooser {
  public:
    virtual ~TransferChooser() = default;
    virtual std::optional<QuizFile> ImportFile(QWidget* parent, const QString& folder) = 0;
    virtual std::optional<QuizFile> ExportFile(QWidget* parent, const QString& suggested) = 0;
    virtual std::optional<VariantsRequest> Variants(QWidget* parent, int bankSize,
                                                    const QString& suggestedPrefix) = 0;
    virtual QString PaperFile(QWidget* parent, const QString& suggested) = 0;
};

// Qt's file dialogs and the variants dialog, in Russian.
class DesktopTransferChooser final : public TransferChooser {
  public:
    std::optional<QuizFile> ImportFile(QWidget* parent, const QString& folder) override;
    std::optional<QuizFile> ExportFile(QWidget* parent, const QString& suggested) override;
    std::optional<VariantsRequest> Variants(QWidget* parent, int bankSize,
                                            const QString& suggestedPrefix) override;
    QString PaperFile(QWidget* parent, const QString& suggested) override;
};

class TaskTransfer {
  public:
    TaskTransfer(EditorPage& page, Prompts& prompts, std::string networkRoot);
    ~TaskTransfer();

    void SetChooser(std::unique_ptr<TransferChooser> chooser);

    // Each returns false when nothing was done (cancelled, or a file could not be used).
    bool Import();
    bool Import(const QuizFile& file);
    bool Export();
    bool Export(const QuizFile& file);
    bool MakeVariants();
    bool MakeVariants(const VariantsRequest& request);
    bool MakePaperCopy();
    bool MakePaperCopy(const QString& path, std::uint64_t seed);

  private:
    QString TaskFolder() const;
    // Tells what happened, with the findings in the check's words; a warning box when one is an
    // error.
    void Tell(const QString& done, const QString& file,
              const std::vector<teaching::Finding>& findings, bool lines);

    EditorPage& page_;
    Prompts& prompts_;
    std::string networkRoot_;
    std::unique_ptr<TransferChooser> chooser_;
};

}  // namespace teacher
