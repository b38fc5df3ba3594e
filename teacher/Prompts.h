// How the teacher's program asks and tells: every message box and file choice goes through this
// one seam, so that tests answer them without blocking. DesktopPrompts is the real one. Texts
// are shown as plain text: they hold file names and texts of files.
#pragma once

#include <QString>

class QWidget;

namespace teacher {

class Prompts {
  public:
    enum class SaveAnswer { Save, Discard, Cancel };

    virtual ~Prompts() = default;
    // "Сохранить" / "Не сохранять" / "Отмена".
    virtual SaveAnswer AskSave(QWidget* parent, const QString& text) = 0;
    // "Да" / "Нет"; true for "Да".
    virtual bool Confirm(QWidget* parent, const QString& text) = 0;
    virtual void Inform(QWidget* parent, const QString& text) = 0;
    virtual void Warn(QWidget* parent, const QString& text) = 0;
    // The chosen file, or an empty text when the teacher cancels.
    virtual QString ChooseTaskToOpen(QWidget* parent, const QString& folder) = 0;
    virtual QString ChooseTaskToSave(QWidget* parent, const QString& suggested) = 0;
    virtual QString ChoosePicture(QWidget* parent, const QString& folder) = 0;
    // A folder to read, or a file to save a report in (`filter` as QFileDialog takes it). A
    // prompter that does not offer these choices answers as if the teacher cancelled.
    virtual QString ChooseFolder(QWidget* parent, const QString& caption, const QString& folder);
    virtual QString ChooseReportToSave(QWidget* parent, const QString& caption,
                                       const QString& suggested, const QString& filter);
};

// Qt's message boxes and file dialogs, in Russian.
class DesktopPrompts final : public Prompts {
  public:
    SaveAnswer AskSave(QWidget* parent, const QString& text) override;
    bool Confirm(QWidget* parent, const QString& text) override;
    void Inform(QWidget* parent, const QString& text) override;
    void Warn(QWidget* parent, const QString& text) override;
    QString ChooseTaskToOpen(QWidget* parent, const QString& folder) override;
    QString ChooseTaskToSave(QWidget* parent, const QString& suggested) override;
    QString ChoosePicture(QWidget* parent, const QString& folder) override;
    QString ChooseFolder(QWidget* parent, const QString& caption, const QString& folder) override;
    QString ChooseReportToSave(QWidget* parent, const QString& caption, const QString& suggested,
                               const QString& filter) override;
};

}  // namespace teacher
