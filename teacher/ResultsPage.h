// The teacher's view of a class's results ("Результаты"): the classes of the results share, the
// chosen class as one sortable table, the count of each mark as a bar chart, with a task chosen
// its questions ranked by how many got them wrong, and the selected pupil's wrong questions.
//
// The page draws and wires Qt over a teaching::ResultsSession, which decides what is read and
// shown. The page polls the share every few seconds (a share mounted over the network sends no
// change notices) and runs each read on a thread of its own, never on the GUI thread; a read
// that takes long shows a progress bar. The page exports the class table as CSV and a printable
// report as PDF.
#pragma once

#include <QDateTime>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "teaching/ResultsSession.h"

class QAbstractListModel;
class QLabel;
class QListView;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTableView;
class QTableWidget;
class QThread;
class QTimer;
class QChartView;
class QBarSet;
class QChart;

namespace teacher {
class ElidedLabel;
class ResultsTableModel;
class WrappingLabel;
}  // namespace teacher

namespace teacher {

using ResultsSnapshot = teaching::ResultsSnapshot;
using ResultsRecorder = teaching::ResultsRecorder;

class Prompts;

class ResultsPage : public QWidget, private teaching::ResultsView {
    Q_OBJECT

  public:
    // `share` is the results share; without one, the folder last shown (remembered in the
    // application's QSettings), else the one the programs are built for. The page asks and
    // tells through `prompts`.
    explicit ResultsPage(Prompts& prompts, const QString& share = {}, QWidget* parent = nullptr);
    // With Qt's own message boxes and file dialogs.
    explicit ResultsPage(const QString& share = {}, QWidget* parent = nullptr);
    ~ResultsPage() override;

    // NETWORK_ROOT/RESULTS_HOST/сеть
    static QString DefaultShare();
    // How often the share is read again; 3 s unless changed.
    static constexpr int kPollIntervalMs = 3000;

    QString Share() const;
    // Shows another results folder, and remembers it for the next start.
    void SetShare(const QString& share);
    // The chosen class, by its folder's name; empty: none chosen yet.
    QString CurrentClass() const;
    void SelectClass(const QString& folder);
    // A task file to match the results against; empty: none.
    void SetTask(const QString& path);
    void SetPollInterval(int milliseconds);
    // Every read from now on is handed to `recorder` before it is shown.
    void SetRecorder(ResultsRecorder recorder) { session_.SetRecorder(std::move(recorder)); }
    // Starts a read now (if none is running).
    void RefreshNow();
    // When the last read ended; invalid before the first.
    QDateTime LastRefreshed() const { return lastRefreshed_; }
    const ResultsSnapshot& Snapshot() const { return session_.Snapshot(); }

    // Where "Задание…" opens: at the chosen task, else at the task `editorTask` names (the one
    // open in the editor), else beside the share.
    void SetEditorTask(std::function<QString()> editorTask);
    QString TaskDialogFolder() const;
    // The file a report of the chosen class is first offered as: "<class>_<date><extension>" in
    // the teacher's documents folder; empty when no class is shown.
    QString SuggestedReportPath(const QString& extension) const;

    // The chosen class as CSV (the same bytes as schooltest-results). False, with the reason in
    // `error`, when the file could not be written.
    bool ExportCsv(const QString& path, QString* error);
    // The printable report: class, date, table, chart, most-missed questions. The number of
    // pages written, or 0 with the reason in `error`.
    int ExportPdf(const QString& path, QString* error);

  signals:
    // After every completed read, whether or not anything changed.
    void refreshed();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    ResultsPage(std::unique_ptr<Prompts> own, Prompts* given, const QString& share,
                QWidget* parent);

    // teaching::ResultsView
    void StartRead(teaching::ResultsRead read) override;
    void ShowProblems(const std::vector<std::string>& problems) override;
    void ShowMissingClasses(const std::vector<std::string>& missing) override;
    void ShowClasses(const std::vector<teaching::ClassEntry>& classes, std::size_t chosen) override;
    void ShowRows(const std::vector<teaching::ReportRow>& rows,
                  const teaching::RowsChange& change) override;
    void ShowFigures(const teaching::ResultsFigures& figures) override;
    void Release(std::shared_ptr<const void> shown) override;

    void BuildLayout();
    void ReadDone(std::shared_ptr<ResultsSnapshot> snapshot);
    void CreateMissingClasses();
    void FitColumns();
    void FitRows();
    void ShowPupil();
    void ChooseShare();
    void ChooseTask();
    void SaveCsv();
    void SavePdf();
    QString AskReportPath(const QString& caption, const QString& extension, const QString& filter);
    void UpdateProgress();
    int SelectedPupil() const;

    std::unique_ptr<Prompts> ownPrompts_;  // Qt's own, when none was given
    Prompts& prompts_;
    std::function<QString()> editorTask_;
    QDateTime lastRefreshed_;
    teaching::ResultsSession session_;

    QThread* thread_ = nullptr;  // the reads' thread, from the first read on
    QObject* reader_ = nullptr;  // of that thread: each read is an event of it
    QTimer* poll_ = nullptr;
    QTimer* progressTimer_ = nullptr;
    QDateTime readStarted_;

    ElidedLabel* shareLabel_ = nullptr;
    ElidedLabel* taskLabel_ = nullptr;
    WrappingLabel* messageLabel_ = nullptr;
    WrappingLabel* missingLabel_ = nullptr;
    QPushButton* createButton_ = nullptr;
    QLabel* refreshedLabel_ = nullptr;
    QLabel* summaryLabel_ = nullptr;
    QLabel* pupilLabel_ = nullptr;
    QLabel* missedHint_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* noTaskButton_ = nullptr;
    QListWidget* classList_ = nullptr;
    ResultsTableModel* model_ = nullptr;
    std::vector<int> tallRows_;  // the table's rows that are more than one line high
    // The line every row gets where many wrap, and what it was measured from: the rows that
    // wrap most (ResultsTableModel::Made), the room of each column, the font.
    struct Line {
        int height = 0;
        std::vector<std::uint64_t> rows;
        std::vector<int> room;
        QFont font;
    } line_;
    QTableView* table_ = nullptr;
    QChartView* chartView_ = nullptr;
    QBarSet* marks_ = nullptr;
    QTableWidget* missed_ = nullptr;
    QListView* wrongList_ = nullptr;
    QAbstractListModel* wrongQuestions_ = nullptr;
};

// Whether this account may make folders in `share` (the classes' folders the page offers to make).
bool MayCreateFolders(const std::string& share);

// The bar chart of the marks 2..5 (also drawn into the PDF report). The caller owns it.
QChart* MakeMarksChart(const std::array<int, 4>& counts, QBarSet** set = nullptr);

}  // namespace teacher
