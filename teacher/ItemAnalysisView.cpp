/*
 * Shows how a class did on the questions of one task: a table with a row per question, a line on
 * the test's reliability and a button that saves the figures as CSV. OpenItemAnalysis has the
 * figures worked out from a results snapshot, puts a view in a window of its own and hands it the
 * analysis with a title. SetAnalysis keeps a copy and fills the table from it. The CSV is made
 * from that copy and not from the cells, so SetAnalysis has to come before an export.
 */
#include "teacher/ItemAnalysisView.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "teacher/Prompts.h"
#include "teacher/Reports.h"

namespace teacher {

namespace {

QString Q(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// Plain text, because titles carry file and class names: a "<" in one must show as it is and not
// start markup. The label has no parent until a layout takes it in.
QLabel* PlainLabel(const QString& text = {}) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// The order is the table's: the header labels and the cells of a row are listed in the same order,
// and the loop from kAnswered to kDiscrimination needs those columns side by side. kColumns stays
// last, as it is their number.
enum Column { kNumber, kText, kAnswered, kRight, kShare, kDiscrimination, kRemark, kColumns };

}  // namespace

QString ReliabilityText(const teaching::ItemAnalysis& analysis) {
    // No coefficient has two explanations. One pupil and ten questions gives the first text; five
    // pupils and ten questions without a value gives the second.
    if (!analysis.kr20) {
        return analysis.pupils < 2 || analysis.items.size() < 2
                   ? QStringLiteral(
                         "Надёжность теста (KR-20): нужно хотя бы два вопроса и два "
                         "ученика")
                   : QStringLiteral(
                         "Надёжность теста (KR-20): не считается, все ученики ответили "
                         "верно на одно и то же число вопросов");
    }
    const double value = *analysis.kr20;
    // The word is chosen from the unrounded value, and both limits belong to the better word: 0.8
    // is "хорошо", 0.79 and 0.6 "приемлемо", 0.59 or a negative value "низкая".
    const QString word = value >= 0.8 ? QStringLiteral("хорошо")
                         : value >= 0.6
                             ? QStringLiteral("приемлемо")
                             : QStringLiteral("низкая: оценки этого теста мало говорят о знаниях");
    return QStringLiteral("Надёжность теста (KR-20): %1 — %2 (учеников: %3)")
        .arg(Q(teaching::DecimalText(value)), word)
        .arg(analysis.pupils);
}

ItemAnalysisView::ItemAnalysisView(Prompts& prompts, QWidget* parent)
    : QWidget(parent), prompts_(prompts) {
    setObjectName(QStringLiteral("itemAnalysis"));
    titleLabel_ = PlainLabel();
    titleLabel_->setObjectName(QStringLiteral("itemsTitle"));
    reliabilityLabel_ = PlainLabel();
    reliabilityLabel_->setObjectName(QStringLiteral("reliabilityLabel"));
    table_ = new QTableWidget(0, kColumns);
    table_->setObjectName(QStringLiteral("itemsTable"));
    table_->setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("Вопрос"),
                                       QStringLiteral("Ответили"), QStringLiteral("Верно"),
                                       QStringLiteral("Доля верных"), QStringLiteral("Различение"),
                                       QStringLiteral("Что сделать")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(true);
    table_->verticalHeader()->hide();
    // The two text columns share the width the others leave; those others are fitted to their
    // contents in SetAnalysis.
    table_->horizontalHeader()->setSectionResizeMode(kText, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(kRemark, QHeaderView::Stretch);
    table_->setToolTip(QStringLiteral(
        "Доля верных — какая часть учеников ответила верно. Различение — насколько чаще "
        "отвечают верно те, кто лучше написал остальные вопросы (от −1 до 1; хорошо от 0,3)."));
    auto* csvButton = new QPushButton(QStringLiteral("Сохранить таблицу (CSV)…"));
    csvButton->setObjectName(QStringLiteral("itemsCsvButton"));
    connect(csvButton, &QPushButton::clicked, this, &ItemAnalysisView::SaveCsv);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(reliabilityLabel_, 1);
    bottom->addWidget(csvButton);
    // The layout belongs to this widget, so adding the widgets and the bottom row makes this their
    // owner.
    auto* box = new QVBoxLayout(this);
    box->addWidget(titleLabel_);
    box->addWidget(table_, 1);
    box->addLayout(bottom);
}

// May be called again for another analysis: surplus rows are dropped, and setItem deletes the cell
// it replaces.
void ItemAnalysisView::SetAnalysis(const teaching::ItemAnalysis& analysis, const QString& title) {
    analysis_ = analysis;
    title_ = title;
    titleLabel_->setText(title);
    reliabilityLabel_->setText(ReliabilityText(analysis));
    table_->setRowCount(static_cast<int>(analysis.items.size()));
    for (int r = 0; r < table_->rowCount(); ++r) {
        const teaching::ItemFigures& item = analysis.items[static_cast<std::size_t>(r)];
        // In the order of Column. A question without a discrimination figure gets a dash, so that
        // it isn't read as zero.
        const QString cells[kColumns] = {QString::number(item.number),
                                         Q(item.text),
                                         QString::number(item.answered),
                                         QString::number(item.right),
                                         Q(teaching::DecimalText(item.share)),
                                         item.discrimination
                                             ? Q(teaching::DecimalText(item.discrimination))
                                             : QStringLiteral("—"),
                                         Q(item.remark)};
        for (int c = 0; c < kColumns; ++c) {
            auto* cell = new QTableWidgetItem(cells[c]);
            if (c == kText || c == kRemark)
                cell->setToolTip(cells[c]);
            else
                cell->setTextAlignment(Qt::AlignCenter);
            if (c == kRemark && !item.remark.empty())
                cell->setForeground(QColor(0xa0, 0, 0));
            table_->setItem(r, c, cell);
        }
    }
    // Columns before rows: the text wraps, so a row's height depends on its columns' widths.
    table_->resizeColumnToContents(kNumber);
    for (int c = kAnswered; c <= kDiscrimination; ++c)
        table_->resizeColumnToContents(c);
    table_->resizeRowsToContents();
}

// Asks nothing of the user, so it also works without the file dialog; SaveCsv adds the dialog and
// the warning.
bool ItemAnalysisView::ExportCsv(const QString& path, QString* error) const {
    return SaveReportBytes(path, teaching::ItemAnalysisCsv(analysis_), error);
}

void ItemAnalysisView::SaveCsv() {
    const QString path = prompts_.ChooseReportToSave(this, QStringLiteral("Сохранить таблицу"),
                                                     QStringLiteral("вопросы.csv"),
                                                     QStringLiteral("Таблица CSV (*.csv)"));
    // An empty path means no file was chosen: nothing is written and nothing is said.
    if (path.isEmpty())
        return;
    QString error;
    if (!ExportCsv(path, &error))
        prompts_.Warn(this, QStringLiteral("Таблица не сохранена: %1").arg(error));
}

// Returns without waiting for the window to close. The window deletes itself when closed, so the
// pointer returned must not be used after that; it is null when no window was opened.
QDialog* OpenItemAnalysis(QWidget* parent, Prompts& prompts,
                          const teaching::ResultsSnapshot& snapshot) {
    // Both are dereferenced below, so this has to come first.
    if (!snapshot.task || !snapshot.report) {
        prompts.Inform(
            parent, QStringLiteral("Выберите класс и файл задания («Задание…»): тогда будет видно, "
                                   "какие вопросы удались."));
        return nullptr;
    }
    int skipped = 0;
    // The braces make a list of one class's results. The count of results left out comes back
    // through `skipped` and is added to the title when above zero.
    const teaching::ItemAnalysis analysis =
        teaching::AnalyseTask(*snapshot.task, {snapshot.report->results}, &skipped);
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("itemAnalysisWindow"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Какие вопросы удались"));
    auto* view = new ItemAnalysisView(prompts);
    QString title = QStringLiteral("Задание %1, класс %2: учтено результатов %3")
                        .arg(QFileInfo(QString::fromStdString(snapshot.task->path)).fileName(),
                             Q(snapshot.report->results.name))
                        .arg(analysis.pupils);
    if (skipped > 0)
        title += QStringLiteral(" (не учтено файлов: %1 — не результаты или не из этого задания)")
                     .arg(skipped);
    view->SetAnalysis(analysis, title);
    auto* box = new QVBoxLayout(dialog);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(view);
    dialog->resize(900, 560);
    dialog->show();
    return dialog;
}

}  // namespace teacher
