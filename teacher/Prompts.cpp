/*
 * Puts each question to the teacher in a modal box or file dialog and returns the answer once it
 * closes, keeping no state between calls. The message boxes are built by hand, so that their
 * buttons are Russian even where Qt's translation is not installed. The file choices pass on what
 * QFileDialog returns, where an empty text means cancelled.
 */
#include "teacher/Prompts.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace teacher {

namespace {

// Both spellings are listed for dialogs that match patterns by case.
const QString kTaskFilter = QStringLiteral("Задания (*.txt *.TXT);;Все файлы (*)");

}  // namespace

// Closing the box or pressing Esc counts as the button with RejectRole, and whatever is neither of
// the first two answers ends as Cancel, so work is discarded only by an explicit click. Enter
// saves.
Prompts::SaveAnswer DesktopPrompts::AskSave(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Question, QString(), text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QPushButton* save = box.addButton(QStringLiteral("Сохранить"), QMessageBox::AcceptRole);
    QPushButton* discard =
        box.addButton(QStringLiteral("Не сохранять"), QMessageBox::DestructiveRole);
    box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.exec();
    if (box.clickedButton() == save)
        return SaveAnswer::Save;
    if (box.clickedButton() == discard)
        return SaveAnswer::Discard;
    return SaveAnswer::Cancel;
}

// Enter means "Да", the default; Esc or closing the box gives false, as the only button with
// NoRole stands in for a cancel button.
bool DesktopPrompts::Confirm(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Question, QString(), text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QPushButton* yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
    box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.exec();
    return box.clickedButton() == yes;
}

void DesktopPrompts::Inform(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Information, QString(), text, QMessageBox::Ok, parent);
    // By default QMessageBox guesses the format, and a text that looks like HTML would be rendered
    // as such.
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.exec();
}

void DesktopPrompts::Warn(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Warning, QString(), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.exec();
}

QString DesktopPrompts::ChooseTaskToOpen(QWidget* parent, const QString& folder) {
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Открыть задание"), folder,
                                        kTaskFilter);
}

// `suggested` may hold a folder and a file name: the dialog opens there with the name filled in.
// It asks by itself before an existing file is chosen.
QString DesktopPrompts::ChooseTaskToSave(QWidget* parent, const QString& suggested) {
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Сохранить задание"), suggested,
                                        kTaskFilter);
}

// The filter only narrows the list: through "Все файлы" the teacher can pick a file that is no
// picture, so the result still has to be checked by reading it.
QString DesktopPrompts::ChoosePicture(QWidget* parent, const QString& folder) {
    return QFileDialog::getOpenFileName(
        parent, QStringLiteral("Выбрать рисунок"), folder,
        QStringLiteral("Рисунки (*.bmp *.ico *.wmf *.emf *.png *.jpg *.jpeg *.gif *.tif *.tiff "
                       "*.webp *.BMP *.ICO *.WMF *.EMF *.PNG *.JPG *.JPEG *.GIF);;Все файлы (*)"));
}

// Defined here and not pure, so a prompter that overrides only the pure methods can still be
// created.
QString Prompts::ChooseFolder(QWidget*, const QString&, const QString&) {
    return QString();
}

QString Prompts::ChooseReportToSave(QWidget*, const QString&, const QString&, const QString&) {
    return QString();
}

// Qt's own dialog is used here and for reports, not the desktop's, so its texts come from Qt's
// translation.
QString DesktopPrompts::ChooseFolder(QWidget* parent, const QString& caption,
                                     const QString& folder) {
    return QFileDialog::getExistingDirectory(
        parent, caption, folder, QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
}

QString DesktopPrompts::ChooseReportToSave(QWidget* parent, const QString& caption,
                                           const QString& suggested, const QString& filter) {
    // The null pointer means that the filter the teacher selected is not reported; a caller can go
    // only by the returned name.
    return QFileDialog::getSaveFileName(parent, caption, suggested, filter, nullptr,
                                        QFileDialog::DontUseNativeDialog);
}

}  // namespace teacher
