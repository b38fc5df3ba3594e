// The class journal ("Журнал"): a class's pupils against its lessons (a day and a task), a mark
// in each cell, like a class register; the selected pupil's marks over time, as a list and a
// chart; the register as CSV and as a printable PDF. It reads the journal the teacher chose
// ("Где хранить журнал…": the file on this computer, or a PostgreSQL server), which the results
// page and schooltest-results --record write. Every name shown comes from a class folder and is
// shown as plain text.
#pragma once

#include <QThread>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "teaching/Journal.h"
#include "teaching/JournalRegister.h"

class QChartView;
class QLabel;
class QListWidget;
class QTableWidget;

namespace teacher {

class JournalPage : public QWidget {
    Q_OBJECT

  public:
    explicit JournalPage(QWidget* parent = nullptr);
    ~JournalPage() override;

    // Reads the journal again, on a thread of the page's own: its classes and the chosen class's
    // entries, shown when they are in (reloaded). A server that is slow to answer never holds
    // up the window; only the latest read asked for is shown.
    void Reload();
    void SelectClass(const QString& className);
    QString CurrentClass() const;
    void SelectPupil(int row);
    const teaching::JournalRegister& Register() const { return register_; }
    const std::vector<teaching::JournalEntry>& Entries() const { return entries_; }
    // Saves the journal setting (empty: the file on this computer) and reads that journal.
    // False, with the reason in `error`, when the setting is refused or cannot be saved.
    bool SetSetting(const QString& setting, QString* error);

    bool ExportCsv(const QString& path, QString* error) const;
    // The number of pages written, or 0 with the reason in `error`.
    int ExportPdf(const QString& path, QString* error) const;

  signals:
    // A read of the journal is shown: its classes and register, or why it could not be read.
    void reloaded();

  private:
    struct Read;
    class Reader;
    void Show(const Read& read);
    void BuildLayout();
    void ShowRegister();
    void ShowPupil();
    void ShowMessage(const QString& text);
    void ChooseSetting();
    void SaveCsv();
    void SavePdf();

    // The journal's connection, used on readThread_ alone (through readContext_, which lives
    // there).
    std::unique_ptr<Reader> reader_;
    QThread readThread_;
    QObject* readContext_ = nullptr;
    std::uint64_t asked_ = 0;  // the reads asked for; only the last one is shown
    std::string currentClass_;
    std::vector<teaching::JournalEntry> entries_;
    teaching::JournalRegister register_;

    QLabel* whereLabel_ = nullptr;
    QLabel* messageLabel_ = nullptr;
    QLabel* pupilLabel_ = nullptr;
    QListWidget* classList_ = nullptr;
    QTableWidget* table_ = nullptr;
    QTableWidget* history_ = nullptr;
    QChartView* chartView_ = nullptr;
};

}  // namespace teacher
