/*
 * Shows the teacher a class's test results and saves them as CSV or PDF. The page passes the
 * teacher's choices of folder, class and task to session_, and a timer has the session poll.
 * StartRead runs a read on one background thread, and the snapshot comes back to the window's
 * thread through a queued call to ReadDone, which hands it to the session. The Show methods put
 * classes, rows, figures and problems into the widgets, so BuildLayout has to come before any of
 * them. Exports take their contents from the session and not from the widgets, except for the PDF
 * table's headings.
 */
#include "teacher/ResultsPage.h"

#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableView>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "engine/ResultReport.h"
#include "teacher/ItemAnalysisView.h"
#include "teacher/Labels.h"
#include "teacher/Prompts.h"
#include "teacher/Reports.h"
#include "teacher/ResultsTable.h"
#include "ui/Program.h"
#include "ui/Unit2.h"

namespace teacher {

using namespace results;

namespace {

// A read that takes longer than this shows its progress bar.
constexpr int kProgressDelayMs = 300;
// Holds a class's folder name as raw bytes, apart from the name shown, so that a name that is not
// valid UTF-8 comes back from the list unchanged.
constexpr int kFolderRole = Qt::UserRole;
constexpr char kShareSetting[] = "results/share";

QString Q(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// Paths on Linux are UTF-8 bytes, as Qt takes them too.
QString Native(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}
std::string Native(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The classes the pupil's program offers, as the folder names it opens.
std::vector<std::string> PupilClasses() {
    std::vector<std::string> classes;
    for (const QString& name : ui::PupilClassList())
        classes.push_back(Native(name));
    return classes;
}

}  // namespace

// The prompts stay the caller's and must outlive the page, which keeps only a reference to them.
ResultsPage::ResultsPage(Prompts& prompts, const QString& share, QWidget* parent)
    : ResultsPage(nullptr, &prompts, share, parent) {}

ResultsPage::ResultsPage(const QString& share, QWidget* parent)
    : ResultsPage(std::make_unique<DesktopPrompts>(), nullptr, share, parent) {}

// Both public constructors end here, each with just one of own and given set. prompts_ may refer
// to the object ownPrompts_ holds, so ownPrompts_ has to be declared, and so initialised, before
// it. A share passed in wins over the one in the settings, and that one over the default.
ResultsPage::ResultsPage(std::unique_ptr<Prompts> own, Prompts* given, const QString& share,
                         QWidget* parent)
    : QWidget(parent),
      ownPrompts_(std::move(own)),
      prompts_(given != nullptr ? *given : *ownPrompts_),
      session_(
          *this,
          Native(!share.isEmpty()
                     ? share
                     : QSettings().value(QLatin1String(kShareSetting), DefaultShare()).toString()),
          PupilClasses()) {
    setObjectName(QStringLiteral("resultsPage"));
    // The layout reads the share and the figures from session_, which the initialiser list has
    // already built.
    BuildLayout();
    poll_ = new QTimer(this);
    poll_->setObjectName(QStringLiteral("pollTimer"));
    poll_->setInterval(kPollIntervalMs);
    // A poll while a read runs waits for the next: that read is not stale.
    connect(poll_, &QTimer::timeout, this, [this] { session_.Poll(); });
    poll_->start();
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(100);
    connect(progressTimer_, &QTimer::timeout, this, &ResultsPage::UpdateProgress);
    // A zero timer fires once the event loop runs, so the first poll comes after the constructor
    // has returned.
    QTimer::singleShot(0, this, [this] { session_.Poll(); });
}

ResultsPage::~ResultsPage() {
    session_.Stop();
    if (thread_ != nullptr) {
        // A read that runs ends soon; one not yet begun never begins.
        thread_->quit();
        // The running read uses `this` to post its result, so the page must not go away before the
        // thread has ended. Only then may reader_, which lives on that thread, be deleted from
        // here. A ReadDone still queued for the page is dropped together with the page.
        thread_->wait();
        delete reader_;
        delete thread_;
    }
}

QString ResultsPage::DefaultShare() {
    return QString::fromStdString(engine::ResultsShareFolder(ui::CompiledSettings()));
}

QString ResultsPage::Share() const {
    return Native(session_.Share());
}

// The folder is saved to the settings, where the constructor looks when it is given no share.
void ResultsPage::SetShare(const QString& share) {
    QSettings().setValue(QLatin1String(kShareSetting), share);
    shareLabel_->SetText(share);
    session_.SetShare(Native(share));
}

QString ResultsPage::CurrentClass() const {
    return Q(session_.CurrentClass());
}

void ResultsPage::SelectClass(const QString& folder) {
    const std::string chosen = folder.toStdString();
    if (chosen == session_.CurrentClass())
        return;
    {
        // Setting the row would emit currentItemChanged, whose handler calls session_.SelectClass
        // too. With the signals blocked the session is told once, below, and also when no item in
        // the list matches.
        const QSignalBlocker block(classList_);
        for (int i = 0; i < classList_->count(); ++i) {
            if (classList_->item(i)->data(kFolderRole).toByteArray().toStdString() == chosen)
                classList_->setCurrentRow(i);
        }
    }
    session_.SelectClass(chosen);
}

// An empty path means no task: the label says so, the button that drops the task is disabled, and
// the session gets the empty path.
void ResultsPage::SetTask(const QString& path) {
    taskLabel_->setText(path.isEmpty() ? QStringLiteral("Задание не выбрано")
                                       : QStringLiteral("Задание: ") + QFileInfo(path).fileName());
    taskLabel_->setToolTip(PlainToolTip(path));
    noTaskButton_->setEnabled(!path.isEmpty());
    session_.SetTask(Native(path));
}

void ResultsPage::SetPollInterval(int milliseconds) {
    poll_->setInterval(milliseconds);
}

void ResultsPage::RefreshNow() {
    session_.Refresh();
}

void ResultsPage::BuildLayout() {
    auto* shareButton = new QPushButton(QStringLiteral("Папка результатов…"));
    shareButton->setObjectName(QStringLiteral("shareButton"));
    connect(shareButton, &QPushButton::clicked, this, &ResultsPage::ChooseShare);
    shareLabel_ = new ElidedLabel(Share());
    shareLabel_->setObjectName(QStringLiteral("shareLabel"));
    auto* taskButton = new QPushButton(QStringLiteral("Задание…"));
    taskButton->setObjectName(QStringLiteral("taskButton"));
    taskButton->setToolTip(
        QStringLiteral("Выбрать файл задания, чтобы увидеть, в каких вопросах ошибались"));
    connect(taskButton, &QPushButton::clicked, this, &ResultsPage::ChooseTask);
    noTaskButton_ = new QPushButton(QStringLiteral("Без задания"));
    noTaskButton_->setObjectName(QStringLiteral("noTaskButton"));
    noTaskButton_->setEnabled(false);
    connect(noTaskButton_, &QPushButton::clicked, this, [this] { SetTask({}); });
    taskLabel_ = new ElidedLabel(QStringLiteral("Задание не выбрано"));
    taskLabel_->setObjectName(QStringLiteral("taskLabel"));
    taskLabel_->setTextFormat(Qt::PlainText);
    auto* refreshButton = new QPushButton(QStringLiteral("Обновить"));
    refreshButton->setObjectName(QStringLiteral("refreshButton"));
    refreshButton->setShortcut(QKeySequence::Refresh);
    refreshButton->setToolTip(QStringLiteral("Прочитать папку сейчас (F5)"));
    connect(refreshButton, &QPushButton::clicked, this, &ResultsPage::RefreshNow);
    refreshedLabel_ = new QLabel;
    refreshedLabel_->setObjectName(QStringLiteral("refreshedLabel"));
    refreshedLabel_->setTextFormat(Qt::PlainText);
    progress_ = new QProgressBar;
    progress_->setObjectName(QStringLiteral("readProgress"));
    progress_->setFormat(QStringLiteral("Чтение: %v из %m"));
    progress_->setMaximumWidth(220);
    progress_->hide();

    auto* top = new QHBoxLayout;
    top->addWidget(shareButton);
    top->addWidget(shareLabel_, 1);
    top->addWidget(taskButton);
    top->addWidget(noTaskButton_);
    top->addWidget(taskLabel_, 1);
    top->addWidget(progress_);
    top->addWidget(refreshedLabel_);
    top->addWidget(refreshButton);

    messageLabel_ = new WrappingLabel;
    messageLabel_->setObjectName(QStringLiteral("messageLabel"));
    messageLabel_->setTextFormat(Qt::PlainText);
    messageLabel_->setStyleSheet(QStringLiteral("color: #a00000"));
    messageLabel_->hide();

    missingLabel_ = new WrappingLabel;
    missingLabel_->setObjectName(QStringLiteral("missingClassesLabel"));
    missingLabel_->setStyleSheet(QStringLiteral("color: #a00000"));
    createButton_ = new QPushButton(QStringLiteral("Создать папки"));
    createButton_->setObjectName(QStringLiteral("createClassesButton"));
    connect(createButton_, &QPushButton::clicked, this, [this] { CreateMissingClasses(); });
    auto* missingRow = new QHBoxLayout;
    missingRow->addWidget(missingLabel_, 1);
    missingRow->addWidget(createButton_);

    classList_ = new QListWidget;
    classList_->setObjectName(QStringLiteral("classList"));
    classList_->setMaximumWidth(90);
    // The item is null when the list loses its current row; that is not a choice of class, so the
    // session keeps the one it has.
    connect(classList_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item != nullptr)
            session_.SelectClass(item->data(kFolderRole).toByteArray().toStdString());
    });
    auto* classBox = new QVBoxLayout;
    auto* classCaption = new QLabel(QStringLiteral("Классы"));
    classBox->addWidget(classCaption);
    classBox->addWidget(classList_);

    model_ = new ResultsTableModel(this);
    table_ = new QTableView;
    table_->setObjectName(QStringLiteral("resultsTable"));
    table_->setModel(model_);
    table_->setSortingEnabled(true);
    table_->sortByColumn(kPupil, Qt::AscendingOrder);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    // The remarks take the room the other columns leave and wrap in it, so that the table
    // never scrolls sideways away from the names.
    table_->horizontalHeader()->setSectionResizeMode(kNote, QHeaderView::Stretch);
    table_->horizontalHeader()->setMinimumSectionSize(60);
    table_->horizontalHeader()->setDefaultAlignment(
        Qt::Alignment::fromInt(Qt::AlignCenter | Qt::TextWordWrap));
    table_->setWordWrap(true);
    // Rows are one line high; those whose texts wrap get the lines they need (FitRows), so that
    // a class of thousands is not measured row by row.
    // The headings are read whole even before the first class fills the table.
    table_->resizeColumnsToContents();
    // eventFilter watches the viewport for resizes and fits the columns again after each.
    table_->viewport()->installEventFilter(this);
    // A sort moves the rows that wrap.
    connect(model_, &QAbstractItemModel::layoutChanged, this, [this] { FitRows(); });
    // setModel gives the table a new selection model, so this connection has to come after it; one
    // made earlier would listen to the wrong object.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ResultsPage::ShowPupil);
    summaryLabel_ = new QLabel;
    summaryLabel_->setObjectName(QStringLiteral("summaryLabel"));
    summaryLabel_->setTextFormat(Qt::PlainText);
    summaryLabel_->setWordWrap(true);  // so that it never widens the table's side

    // The chart starts with four empty bars. marks_ is set to their bar set, which ShowFigures
    // later changes in place, so the chart is built once for the screen.
    chartView_ = new QChartView(MakeMarksChart({0, 0, 0, 0}, &marks_));
    chartView_->setObjectName(QStringLiteral("marksChart"));
    chartView_->setRenderHint(QPainter::Antialiasing);
    chartView_->setMinimumSize(230, 200);

    missed_ = new QTableWidget(0, 3);
    missed_->setObjectName(QStringLiteral("missedTable"));
    missed_->setHorizontalHeaderLabels(
        {QStringLiteral("№"), QStringLiteral("Вопрос"), QStringLiteral("Ошиблись")});
    missed_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    missed_->setSelectionMode(QAbstractItemView::NoSelection);
    missed_->verticalHeader()->hide();
    missed_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    missed_->setColumnWidth(2, 130);
    missed_->setItemDelegateForColumn(2, new BarDelegate(missed_));
    missedHint_ = new QLabel(QStringLiteral(
        "Выберите файл задания, и здесь будут его вопросы: сначала те, в которых ошиблись чаще."));
    missedHint_->setObjectName(QStringLiteral("missedHint"));
    missedHint_->setWordWrap(true);

    pupilLabel_ = new QLabel(QStringLiteral("Выберите ученика в таблице"));
    pupilLabel_->setObjectName(QStringLiteral("pupilLabel"));
    pupilLabel_->setTextFormat(Qt::PlainText);
    pupilLabel_->setWordWrap(true);
    wrongQuestions_ = new WrongQuestionsModel(this);
    wrongList_ = new QListView;
    wrongList_->setObjectName(QStringLiteral("wrongList"));
    wrongList_->setWordWrap(true);
    wrongList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    wrongList_->setModel(wrongQuestions_);

    auto* csvButton = new QPushButton(QStringLiteral("Сохранить таблицу (CSV)…"));
    csvButton->setObjectName(QStringLiteral("csvButton"));
    connect(csvButton, &QPushButton::clicked, this, &ResultsPage::SaveCsv);
    auto* pdfButton = new QPushButton(QStringLiteral("Отчёт для печати (PDF)…"));
    pdfButton->setObjectName(QStringLiteral("pdfButton"));
    connect(pdfButton, &QPushButton::clicked, this, &ResultsPage::SavePdf);

    auto* itemsButton = new QPushButton(QStringLiteral("Какие вопросы удались…"));
    itemsButton->setObjectName(QStringLiteral("itemsButton"));
    // The snapshot is asked for at the click, so the analysis gets the session's current one and
    // not the one from when the page was built.
    connect(itemsButton, &QPushButton::clicked, this,
            [this] { OpenItemAnalysis(this, prompts_, session_.Snapshot()); });

    auto* tableBox = new QVBoxLayout;
    tableBox->addWidget(table_, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(summaryLabel_, 1);
    bottom->addWidget(itemsButton);
    bottom->addWidget(csvButton);
    bottom->addWidget(pdfButton);
    tableBox->addLayout(bottom);
    auto* tableWidget = new QWidget;
    tableWidget->setLayout(tableBox);
    tableBox->setContentsMargins(0, 0, 0, 0);

    auto* pupilBox = new QVBoxLayout;
    pupilBox->setContentsMargins(0, 0, 0, 0);
    pupilBox->addWidget(pupilLabel_);
    pupilBox->addWidget(wrongList_, 1);
    auto* pupilWidget = new QWidget;
    pupilWidget->setLayout(pupilBox);

    auto* missedBox = new QVBoxLayout;
    missedBox->setContentsMargins(0, 0, 0, 0);
    missedBox->addWidget(new QLabel(QStringLiteral("Вопросы, в которых ошиблись")));
    missedBox->addWidget(missedHint_);
    missedBox->addWidget(missed_, 1);
    auto* missedWidget = new QWidget;
    missedWidget->setLayout(missedBox);

    auto* right = new QSplitter(Qt::Vertical);
    right->addWidget(chartView_);
    right->addWidget(missedWidget);
    right->addWidget(pupilWidget);

    auto* middle = new QSplitter(Qt::Horizontal);
    middle->addWidget(tableWidget);
    middle->addWidget(right);
    middle->setStretchFactor(0, 3);
    middle->setStretchFactor(1, 2);
    middle->setSizes({680, 260});  // proportions until the teacher moves the handle
    right->setStretchFactor(0, 0);
    right->setStretchFactor(1, 2);
    right->setStretchFactor(2, 1);
    right->setSizes({220, 330, 200});

    auto* body = new QHBoxLayout;
    body->addLayout(classBox);
    body->addWidget(middle, 1);

    // Installing this layout makes the page the parent of the widgets created above without one,
    // and they are deleted with it.
    auto* page = new QVBoxLayout(this);
    page->addLayout(top);
    page->addWidget(messageLabel_);
    page->addLayout(missingRow);
    page->addLayout(body, 1);
    // Nothing read yet.
    ShowProblems({});
    ShowMissingClasses({});
    // This goes on to ShowPupil, which needs the table, the pupil's label and the list of wrong
    // questions, so it can run only after all of them exist.
    ShowFigures(session_.Figures());
}

// Runs `read` on the reader thread and brings its snapshot back to ReadDone on this one. The start
// time is kept for UpdateProgress, which decides by it when the bar appears.
void ResultsPage::StartRead(teaching::ResultsRead read) {
    readStarted_ = QDateTime::currentDateTime();
    progressTimer_->start();
    if (thread_ == nullptr) {
        // One thread reads for as long as the page is open: a read every few seconds does not
        // start a thread each time.
        thread_ = new QThread;
        thread_->setObjectName(QStringLiteral("resultsReader"));
        // A bare object whose only use is to live on the thread: calls queued to it run there one
        // after another, in the order they were posted. Release relies on the same queue.
        reader_ = new QObject;
        reader_->moveToThread(thread_);
        thread_->start();
    }
    QMetaObject::invokeMethod(
        reader_,
        [this, read = std::move(read)] {
            // This line runs on the reader thread, so neither widgets nor the session may be
            // touched here; the snapshot travels to the window's thread in the queued call below.
            std::shared_ptr<ResultsSnapshot> snapshot = read();
            QMetaObject::invokeMethod(
                this, [this, snapshot] { ReadDone(snapshot); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

// Gives up a reference to rows that are no longer shown. It needs reader_, which the first
// StartRead creates. The lambda is mutable so that it can drop its own reference on the other
// thread; if someone still holds another one, the rows live on.
void ResultsPage::Release(std::shared_ptr<const void> shown) {
    // Freed on the reads' thread while the window shows the new rows, before that thread's next
    // read, and where the rows were made: never at the same time as a read there.
    QMetaObject::invokeMethod(
        reader_, [shown = std::move(shown)]() mutable { shown.reset(); }, Qt::QueuedConnection);
}

// Runs on the window's thread. `refreshed` goes out last, so whoever listens finds the new
// snapshot already with the session and the time of the refresh already on the label.
void ResultsPage::ReadDone(std::shared_ptr<ResultsSnapshot> snapshot) {
    progressTimer_->stop();
    progress_->hide();
    lastRefreshed_ = QDateTime::currentDateTime();
    refreshedLabel_->setText(QStringLiteral("Обновлено в ") +
                             lastRefreshed_.toString(QStringLiteral("HH:mm:ss")));
    session_.ReadDone(std::move(snapshot));
    emit refreshed();
}

void ResultsPage::UpdateProgress() {
    // The timer ticks every 100 ms, but the bar stays hidden for the first 300: a read of 200 ms
    // shows nothing, so short polls do not make it flicker.
    if (readStarted_.msecsTo(QDateTime::currentDateTime()) < kProgressDelayMs)
        return;
    const auto [done, total] = session_.Progress();
    // While the total is 0 the range is 0 to 0, which Qt draws as a busy bar with no share done.
    progress_->setRange(0, static_cast<int>(total));
    progress_->setValue(static_cast<int>(done));
    progress_->show();
}

void ResultsPage::ShowProblems(const std::vector<std::string>& problems) {
    QStringList lines;
    for (const std::string& problem : problems)
        lines << Native(problem);
    messageLabel_->setText(lines.join('\n'));
    messageLabel_->setVisible(!lines.isEmpty());
}

bool MayCreateFolders(const std::string& share) {
    // Making an entry in a folder takes both write and search permission on it. A share that does
    // not exist or cannot be reached fails the check too, and the button stays hidden.
    return ::access(share.c_str(), W_OK | X_OK) == 0;
}

void ResultsPage::ShowMissingClasses(const std::vector<std::string>& missing) {
    // Where this account may make folders in the share, it makes them at a click.
    const bool mayCreate = !missing.empty() && MayCreateFolders(session_.Snapshot().share);
    missingLabel_->setText(Native(teaching::MissingClassesText(missing, mayCreate)));
    missingLabel_->setVisible(!missing.empty());
    createButton_->setVisible(mayCreate);
}

// Makes each missing class folder in the share. A folder that fails does not stop the others: the
// failures are gathered with the system's reasons and told in one warning at the end.
void ResultsPage::CreateMissingClasses() {
    QStringList failed;
    for (const std::string& folder : session_.MissingClasses()) {
        const QString name = Native(folder);
        const std::string path = session_.Snapshot().share + "/" + folder;
        // The modes of a class folder: pupils create their files and open a file whose name
        // they know, but do not list the folder; only a file's owner and the teacher rename or
        // remove it; new files belong to the teacher's group. mkdir's mode is cut by the umask,
        // so the mode is set again.
        if (::mkdir(path.c_str(), 0700) != 0) {
            if (errno != EEXIST)  // made meanwhile by someone else: left as it is
                failed << QStringLiteral("%1 (%2)").arg(name, Q(std::strerror(errno)));
            continue;
        }
        // In octal this is 03733. The folder was made with 0700, closed to everyone but its owner,
        // and opens to the pupils only here. If the call fails, the folder stays closed and is
        // named in the warning.
        if (::chmod(path.c_str(),
                    S_ISGID | S_ISVTX | S_IRWXU | S_IWGRP | S_IXGRP | S_IWOTH | S_IXOTH) != 0)
            failed << QStringLiteral("%1 (%2)").arg(name, Q(std::strerror(errno)));
    }
    if (!failed.isEmpty())
        prompts_.Warn(this, QStringLiteral("Не удалось создать папки классов: %1")
                                .arg(failed.join(QStringLiteral(", "))));
    // Read again whether or not anything failed, so that the list of missing classes and the
    // button follow what is now on the disk.
    RefreshNow();
}

void ResultsPage::ShowClasses(const std::vector<teaching::ClassEntry>& classes,
                              std::size_t chosen) {
    // Filling the list and setting its row would emit currentItemChanged and come back to the
    // session as if the teacher had picked a class.
    const QSignalBlocker block(classList_);
    classList_->clear();
    for (const teaching::ClassEntry& entry : classes) {
        auto* item = new QListWidgetItem(Q(entry.name), classList_);
        item->setData(kFolderRole, QByteArray::fromStdString(entry.folder));
    }
    // An index at or past the end means that no class is chosen, and the list is left without a
    // current row.
    if (chosen < classes.size())
        classList_->setCurrentRow(static_cast<int>(chosen));
}

void ResultsPage::ShowRows(const std::vector<teaching::ReportRow>& rows,
                           const teaching::RowsChange& change) {
    // Keep the selected pupil across a refresh.
    QString selectedFile;
    // The selection is remembered by the row's file, because a refresh may give the same pupil
    // another row number.
    if (const QModelIndexList selected = table_->selectionModel()->selectedRows();
        !selected.isEmpty())
        selectedFile = selected.front().data(kFileRole).toString();
    const bool reset = model_->Show(rows, change);
    FitColumns();
    if (!session_.Snapshot().report)
        return;
    // Back to the left edge, where the names are.
    table_->horizontalScrollBar()->setValue(0);
    // A reset of the model clears the table's selection, so only then is it made again. A pupil
    // whose file is gone gives a negative row, and nothing is selected.
    if (!selectedFile.isEmpty() && reset) {
        const int row = model_->RowOfFile(selectedFile);
        if (row >= 0)
            table_->selectRow(row);
    }
}

// Sets the widths of all columns but the remarks, then the heading's height, then the rows. The
// order counts: wrapped headings and rows can be measured only when the widths are final.
void ResultsPage::FitColumns() {
    QHeaderView* header = table_->horizontalHeader();
    header->setMinimumHeight(0);
    const ResultsTableModel::Widths& widths = model_->TextWidths(table_->font());
    // A cell is its text and the margins the style draws around it.
    const int margin =
        2 * (table_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1) + table_->showGrid();
    // Each column starts as wide as its heading or its widest text, whichever is wider; the steps
    // below can only narrow it.
    for (int c = kPupil; c < kNote; ++c)  // the remarks take the room left
        table_->setColumnWidth(c, std::max(header->sectionSizeHint(c), widths.text[c] + margin));
    // Where the columns are wider than the table, the owners, then the times, then the names
    // wrap at their blanks, each only as far as needed for the remarks to keep a readable
    // width; no word is cut.
    const int width = table_->viewport()->width();
    const QFontMetrics heading = header->fontMetrics();
    const int remarks = widths.text[kNote] + 16;
    int others = 0;
    for (int c = kPupil; c < kNote; ++c)
        others += table_->columnWidth(c);
    // With a table 800 wide, remarks that want 300 are held to 800 / 4 = 200; if the other columns
    // take 700, the deficit is 100. Zero or less means that everything fits. The inner max keeps
    // the clamp's upper bound from falling below 100 in a narrow window.
    int deficit = others + std::clamp(remarks, 100, std::max(100, width / 4)) - width;
    static const QRegularExpression kBreaks(QStringLiteral("[ -]"));
    for (const int c : {kOwner, kSaved, kPupil}) {
        if (deficit <= 0)
            break;
        // The narrowest the column may become: its longest single word, or the longest word of its
        // heading, with some room around it.
        int word = widths.word[c] + 16;
        for (const QString& part : model_->headerData(c, Qt::Horizontal).toString().split(kBreaks))
            word = std::max(word, heading.horizontalAdvance(part) + 24);
        // A column of 150 whose longest word needs 90 gives up 60 of a deficit of 100, and the
        // remaining 40 passes to the next column. A column already narrower than its longest word
        // gives up nothing.
        const int cut = std::min(deficit, std::max(0, table_->columnWidth(c) - word));
        table_->setColumnWidth(c, table_->columnWidth(c) - cut);
        deficit -= cut;
    }
    // A heading that wraps gets the lines it needs.
    int lines = 0;
    for (int c = kPupil; c < kNote; ++c) {
        const QRect room(0, 0, std::max(1, table_->columnWidth(c) - 24), 1000);
        // Despite its name, `lines` is a height in pixels: that of the tallest heading when
        // wrapped into its column.
        lines = std::max(lines, heading
                                    .boundingRect(room, Qt::TextWordWrap,
                                                  model_->headerData(c, Qt::Horizontal).toString())
                                    .height());
    }
    header->setMinimumHeight(std::max(header->sizeHint().height(), lines + 8));
    FitRows();
}

void ResultsPage::FitRows() {
    // Every row is one line high but those whose texts may not fit their columns: those are
    // measured as the view lays them out, and get the lines they need. Where more rows than a
    // screen's worth many times over wrap, every row is as high as the highest, so that a class
    // of thousands is never measured row by row.
    constexpr std::size_t kMeasuredRows = 500;
    QHeaderView* rows = table_->verticalHeader();
    // QTableView makes sizeHintForRow protected while the base class has it public, so it is
    // called through a base pointer.
    auto* view = static_cast<QAbstractItemView*>(table_);
    const int margin = 2 * (table_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    // The width left for text in each column, without the margins the style draws. The model
    // compares its texts with these to find the rows that wrap.
    std::array<int, kColumns> room{};
    for (int c = kPupil; c < kColumns; ++c)
        room[static_cast<std::size_t>(c)] = table_->columnWidth(c) - margin;
    // The count comes first, so the list of wrapping rows is asked for only when there are at most
    // 500 of them.
    const bool many = model_->CountWiderThan(room) > kMeasuredRows;
    std::vector<int> tall = many ? std::vector<int>() : model_->RowsWiderThan(room);
    // Rows made taller by the last call go back to the default height, as they may fit now or hold
    // other pupils after a sort. The table may also have become shorter since, hence the check
    // against the row count.
    for (const int r : tallRows_) {
        if (r < model_->rowCount())
            rows->resizeSection(r, rows->defaultSectionSize());
    }
    tallRows_.clear();
    int line = 0;
    if (many) {
        // Measured again only when other rows wrap most, or their room or font changed.
        const std::vector<int> most = model_->MostWrapped(room);
        std::vector<std::uint64_t> made;
        made.reserve(most.size());
        for (const int r : most)
            made.push_back(model_->Made(r));
        // Sorted so that the same rows in another order, as after a click on a heading, still
        // equal the remembered ones and are not measured again.
        std::sort(made.begin(), made.end());
        std::vector<int> columns(room.begin(), room.end());
        if (made == line_.rows && columns == line_.room && table_->font() == line_.font) {
            line = line_.height;
        } else {
            // The tallest of these candidates sets the height for every row of the table. The
            // result is kept in line_ with the rows, widths and font it was measured for.
            for (const int r : most)
                line = std::max(line, view->sizeHintForRow(r));
            line_ = {line, std::move(made), std::move(columns), table_->font()};
        }
    } else {
        // One line high is what a row that wraps nowhere needs.
        for (int r = 0, t = 0; r < model_->rowCount(); ++r) {
            if (t < static_cast<int>(tall.size()) && tall[static_cast<std::size_t>(t)] == r) {
                ++t;
                continue;
            }
            line = view->sizeHintForRow(r);
            break;
        }
    }
    // A line of 0 means nothing was measured, and the old default stays. This has to come before
    // the tall rows get their heights, because a new default size is applied to every visible row
    // and would overwrite them.
    if (line > 0 && line != rows->defaultSectionSize())
        rows->setDefaultSectionSize(line);
    // One height serves all rows here. tallRows_ stays empty, so the next call has no single rows
    // to put back.
    if (many)
        return;
    for (const int r : tall)
        table_->resizeRowToContents(r);
    // Remembered so that the next call can put just these rows back without going through the
    // whole table.
    tallRows_ = std::move(tall);
}

bool ResultsPage::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees the resize before the viewport handles it, so the fitting waits for the
    // event loop instead of changing the columns in the middle of it. The event itself is passed
    // on.
    if (watched == table_->viewport() && event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, [this] { FitColumns(); });
    return QWidget::eventFilter(watched, event);
}

// Puts the class's figures into the summary, the chart and the table of missed questions. It
// finishes with ShowPupil, because what is shown of the selected pupil may depend on the same
// class and task.
void ResultsPage::ShowFigures(const teaching::ResultsFigures& figures) {
    summaryLabel_->setText(Q(figures.summary));
    int top = 0;
    for (int m = 0; m < 4; ++m) {
        // The bars are changed in place: bar m of the chart is entry m of figures.marks. The
        // highest count is gathered on the way to set the vertical axis.
        marks_->replace(m, figures.marks[static_cast<std::size_t>(m)]);
        top = std::max(top, figures.marks[static_cast<std::size_t>(m)]);
    }
    const QList<QAbstractAxis*> axes = chartView_->chart()->axes(Qt::Vertical);
    if (!axes.isEmpty())
        SetMarksAxis(static_cast<QValueAxis*>(axes.front()), top);
    chartView_->chart()->setTitle(
        figures.shown  // a chart's title is rich text
            ? QStringLiteral("Оценки: %1").arg(Q(figures.className).toHtmlEscaped())
            : QStringLiteral("Оценки"));

    // Going down to no rows first deletes the items of the previous figures, so nothing of them
    // remains if the new table is shorter or has no task.
    missed_->setRowCount(0);
    missedHint_->setVisible(!figures.withTask);
    missed_->setVisible(figures.withTask);
    missed_->setRowCount(static_cast<int>(figures.missed.size()));
    for (int r = 0; r < static_cast<int>(figures.missed.size()); ++r) {
        const teaching::QuestionMisses& q = figures.missed[static_cast<std::size_t>(r)];
        auto* number = new QTableWidgetItem(QString::number(q.number));
        number->setTextAlignment(Qt::AlignCenter);
        auto* text = new QTableWidgetItem(Q(q.text));
        text->setToolTip(PlainToolTip(Q(q.text)));
        auto* count =
            new QTableWidgetItem(QStringLiteral("%1 из %2").arg(q.wrongCount).arg(figures.outOf));
        // The two numbers are stored beside the text under roles of their own, so that they can be
        // read without taking the text apart.
        count->setData(kCountRole, q.wrongCount);
        count->setData(kOutOfRole, figures.outOf);
        missed_->setItem(r, 0, number);
        missed_->setItem(r, 1, text);
        missed_->setItem(r, 2, count);
    }
    if (figures.withTask)
        missed_->resizeColumnToContents(0);
    ShowPupil();
}

// Returns the selected pupil's number in the session, or -1 when no row is selected. The number
// comes from the row's data and not from its position, which changes with the sorting.
int ResultsPage::SelectedPupil() const {
    const QModelIndexList rows = table_->selectionModel()->selectedRows(kPupil);
    if (rows.isEmpty())
        return -1;
    return rows.front().data(kPupilRole).toInt();
}

void ResultsPage::ShowPupil() {
    auto* wrong = static_cast<WrongQuestionsModel*>(wrongQuestions_);
    // Cleared before anything else, so that each early return below leaves an empty list and not
    // the wrong answers of the pupil shown before.
    wrong->Clear();
    const int p = SelectedPupil();
    const std::optional<teaching::PupilDetail> pupil =
        p < 0 ? std::nullopt : session_.Pupil(static_cast<std::size_t>(p));
    if (!pupil) {
        pupilLabel_->setText(QStringLiteral("Выберите ученика в таблице"));
        return;
    }
    pupilLabel_->setText(Q(pupil->text));
    // There may be a pupil with a text but no list of wrong questions; then the text stands alone.
    if (pupil->wrong == nullptr)
        return;
    // A long list is laid out by its first row alone, not measured row by row.
    constexpr std::size_t kMeasuredRows = 500;
    // Up to 500 questions are measured one by one, so long wrapped texts get their full height.
    // From 501 on, all lines share one size.
    wrongList_->setUniformItemSizes(pupil->wrong->wrongQuestions.size() > kMeasuredRows);
    // With a task: each line with its question's number, or said to be no question of it.
    wrong->Show(pupil->wrong, pupil->numbers);
}

void ResultsPage::ChooseShare() {
    const QString folder =
        prompts_.ChooseFolder(this, QStringLiteral("Папка результатов"), Share());
    if (!folder.isEmpty())
        SetShare(folder);
}

// Keeps a callback and not a path, so the editor's task is looked up each time the dialog opens.
// Without a callback TaskDialogFolder passes the session an empty path.
void ResultsPage::SetEditorTask(std::function<QString()> editorTask) {
    editorTask_ = std::move(editorTask);
}

QString ResultsPage::TaskDialogFolder() const {
    return Native(session_.TaskDialogFolder(editorTask_ ? Native(editorTask_()) : std::string()));
}

QString ResultsPage::SuggestedReportPath(const QString& extension) const {
    // In the teacher's documents, not on the share the pupils write to.
    const std::string name = session_.SuggestedReportName(
        QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString(),
        extension.toStdString());
    // The session may give no name, and then no path is suggested either.
    if (name.empty())
        return QString();
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Where the system names no documents folder, the home folder stands in for it.
    if (folder.isEmpty())
        folder = QDir::homePath();
    return QDir(folder).filePath(Q(name));
}

// A cancelled dialog returns an empty path, which must not reach SetTask: there it would mean
// dropping the current task.
void ResultsPage::ChooseTask() {
    const QString path = prompts_.ChooseTaskToOpen(this, TaskDialogFolder());
    if (!path.isEmpty())
        SetTask(path);
}

bool ResultsPage::ExportCsv(const QString& path, QString* error) {
    return SaveReportBytes(path, session_.Csv(), error);
}

// Builds the whole report from one Printout taken at the start: heading, chart, the table of
// pupils and, with a task, the missed questions. Returns the number of pages, or 0 with the reason
// in `error`.
int ResultsPage::ExportPdf(const QString& path, QString* error) {
    const std::optional<teaching::Printout> report = session_.Report();
    if (!report) {
        if (error != nullptr)
            *error = QStringLiteral("Класс не выбран");
        return 0;
    }

    // The chart, drawn by Qt Charts into an image for the report.
    std::unique_ptr<QChart> chart(MakeMarksChart(report->marks));
    // An animated chart would be caught by the render below at the start of its animation, before
    // its bars have grown.
    chart->setAnimationOptions(QChart::NoAnimation);
    QGraphicsScene scene;
    scene.addItem(chart.get());
    // Drawn at the size it is printed (in 96 dots an inch) and three times as finely, so that
    // its labels keep their size and print sharp.
    const QSizeF chartSize(600, 300);
    chart->resize(chartSize);
    // The image is 1800 by 900 pixels. With a pixel ratio of 3 the painter still works in 600 by
    // 300, so fonts and lines keep their proportions and only become finer.
    QImage image((chartSize * 3).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(3);
    image.fill(Qt::white);
    {
        // The painter lives in a block of its own, so it has finished with the image before the
        // report draws it.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        scene.render(&painter, QRectF(QPointF(0, 0), chartSize), QRectF(QPointF(0, 0), chartSize));
    }
    // A scene deletes the items it still holds. Taking the chart out leaves the unique_ptr as its
    // only owner; otherwise it would be deleted twice.
    scene.removeItem(chart.get());

    PdfReport pdf(Q(report->title));
    pdf.Heading(Q(report->title));
    pdf.Line(QStringLiteral("Дата: ") +
             QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")));
    if (!report->taskName.empty())
        pdf.Line(QStringLiteral("Задание: ") + Native(report->taskName));
    pdf.Line(Q(report->summary));
    pdf.Picture(image, chartSize);

    PdfReport::Table pupils;
    for (int c = kPupil; c < kColumns; ++c)
        pupils.headings << model_->headerData(c, Qt::Horizontal).toString();
    // These flags, the headings above and the cells below share one order: name, mark, errors,
    // saved, owner, note. A column added to the model between kPupil and kColumns has to be added
    // to the flags and the cells as well.
    pupils.centred = {false, true, true, false, false, false};
    for (const teaching::ReportRow& row : *report->rows)
        pupils.rows.push_back(
            {Q(row.name), Q(row.mark), Q(row.errors), Q(row.saved), Q(row.owner), Q(row.note)});
    pdf.Print(pupils);
    if (report->withTask) {
        PdfReport::Table missed;
        missed.headings = {QStringLiteral("№"), QStringLiteral("Вопрос"),
                           QStringLiteral("Ошиблись")};
        missed.centred = {true, false, true};
        // The question's text wraps in the room left. The pupils' table leaves this at -1, so
        // there the last column, the remarks, does so.
        missed.flexible = 1;
        for (const teaching::QuestionMisses& q : report->missed)
            missed.rows.push_back(
                {QString::number(q.number), Q(q.text),
                 QStringLiteral("%1 из %2").arg(q.wrongCount).arg(report->outOf)});
        pdf.Gap();
        pdf.Heading(QStringLiteral("Вопросы, в которых ошибались чаще всего"), 12);
        pdf.Print(missed);
    }
    return pdf.Save(path, error);
}

// The file the teacher saves the chosen class's report in, offered in the teacher's documents
// under the class's name; empty when no class is chosen (the teacher is told) or the choice was
// cancelled.
QString ResultsPage::AskReportPath(const QString& caption, const QString& extension,
                                   const QString& filter) {
    // Asked before the dialog opens, so the teacher does not choose a file for a report that
    // cannot be made.
    if (!session_.Snapshot().report) {
        prompts_.Inform(this, QStringLiteral("Сначала выберите класс."));
        return QString();
    }
    return prompts_.ChooseReportToSave(this, caption, SuggestedReportPath(extension), filter);
}

void ResultsPage::SaveCsv() {
    const QString path = AskReportPath(QStringLiteral("Сохранить таблицу"), QStringLiteral(".csv"),
                                       QStringLiteral("Таблица CSV (*.csv)"));
    // Empty after a cancel or when no class is chosen. The second case has already been told in
    // AskReportPath, so there is nothing more to say here.
    if (path.isEmpty())
        return;
    QString error;
    if (!ExportCsv(path, &error))
        prompts_.Warn(this, QStringLiteral("Таблица не сохранена: %1").arg(error));
}

void ResultsPage::SavePdf() {
    const QString path = AskReportPath(QStringLiteral("Отчёт для печати"), QStringLiteral(".pdf"),
                                       QStringLiteral("Документ PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    QString error;
    // A saved report has at least one page, so 0 can only mean failure, and `error` then holds the
    // reason.
    if (ExportPdf(path, &error) == 0)
        prompts_.Warn(this, QStringLiteral("Отчёт не сохранён: %1").arg(error));
}

}  // namespace teacher
