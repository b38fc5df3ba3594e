// Which questions work: the item analysis of a task over the results that belong to it, as a
// table (each question's answered, right, share right, discrimination and what to do) and the
// test's reliability KR-20. The results page opens it in a window of its own for its class and
// task ("Какие вопросы удались…").
#pragma once

#include <QDialog>
#include <QWidget>

#include "teaching/ItemAnalysis.h"
#include "teaching/ResultsSession.h"

class QLabel;
class QTableWidget;

namespace teacher {

class Prompts;

class ItemAnalysisView : public QWidget {
    Q_OBJECT

  public:
    // It asks and tells through `prompts`.
    explicit ItemAnalysisView(Prompts& prompts, QWidget* parent = nullptr);
    void SetAnalysis(const teaching::ItemAnalysis& analysis, const QString& title);
    const teaching::ItemAnalysis& Analysis() const { return analysis_; }
    // The CSV of schooltest-results --items. False, with the reason in `error`, when the file
    // could not be written.
    bool ExportCsv(const QString& path, QString* error) const;

  private:
    void SaveCsv();

    Prompts& prompts_;
    teaching::ItemAnalysis analysis_;
    QString title_;
    QLabel* titleLabel_ = nullptr;
    QLabel* reliabilityLabel_ = nullptr;
    QTableWidget* table_ = nullptr;
};

// The window of the analysis for the snapshot's class and task; none (the teacher is told why)
// when no task or no class is chosen.
QDialog* OpenItemAnalysis(QWidget* parent, Prompts& prompts,
                          const teaching::ResultsSnapshot& snapshot);

// "0,78 — хорошо": KR-20 with a word of what it means, or why there is none.
QString ReliabilityText(const teaching::ItemAnalysis& analysis);

}  // namespace teacher
