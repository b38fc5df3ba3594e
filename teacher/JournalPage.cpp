/*
 * Shows one class of the journal as a table of pupils against lessons, with the selected pupil's
 * entries below it as a list and a chart. Reload sends the class name to a reader on a second
 * thread, and Show takes the answer on the window's thread, replaces entries_ and register_
 * together and redraws from them. ShowRegister fills the table and ends in ShowPupil, which a new
 * selection in the table also calls. The exports write out register_ as it stands, without reading
 * the journal again.
 */
#include "teacher/JournalPage.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScatterSeries>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include "teacher/Reports.h"
#include "teaching/ResultsCsv.h"

namespace teacher {

namespace {

// The item data role that carries the class name; SelectClass is given this value, not the item's
// visible text.
constexpr int kFolderRole = Qt::UserRole;

QString Q(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// QLabel guesses the text format by default, so a name with markup in it would be rendered as rich
// text.
QLabel* PlainLabel(const QString& text = {}) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Dark red for 2, brown for 3, black for every other value, so 4 and 5 look alike.
QColor MarkColour(int mark) {
    switch (mark) {
        case 2:
            return {0xc0, 0, 0};
        case 3:
            return {0x90, 0x60, 0};
        default:
            return {0, 0, 0};
    }
}

// The order must match the headings set in BuildLayout and the `cells` array in ShowPupil;
// kHistoryColumns comes last, so it is the number of columns, 5.
enum HistoryColumn { kSaved, kTask, kMark, kErrors, kOwner, kHistoryColumns };

}  // namespace

// What one read of the journal found.
struct JournalPage::Read {
    std::string where;
    std::vector<std::string> classes;
    std::string className;  // the class of `entries`
    std::vector<teaching::JournalEntry> entries;
    std::string error;  // why the journal could not be read; empty when it was
};

class JournalPage::Reader {
  public:
    // Reads the journal the setting names now (opened again when the setting changed or the
    // last read failed): its classes, and the entries of `className`, else of the first class.
    Read ReadJournal(const std::string& className) {
        Read read;
        try {
            const std::string wanted = teaching::ReadJournalSetting();
            if (!journal_ || wanted != setting_) {
                // The old journal is closed before the new one is opened, and setting_ changes
                // only once that has worked. If OpenJournal throws, journal_ stays null and the
                // next read tries again whatever setting_ holds.
                journal_.reset();
                journal_ = teaching::OpenJournal(wanted);
                setting_ = wanted;
            }
            read.where = journal_->Where();
            read.classes = journal_->Classes();
            // An empty name picks the first class: with classes 5А and 5Б it becomes 5А. A name
            // that was given is kept even if the journal does not list it, and with no classes at
            // all an empty name stays empty.
            read.className =
                className.empty() && !read.classes.empty() ? read.classes.front() : className;
            read.entries = journal_->Entries(read.className);
        } catch (const teaching::JournalError& error) {
            // Dropping the journal makes the next read open it again. The result is emptied too,
            // so no half-read class list goes out beside the error.
            journal_.reset();
            read = {};
            read.error = error.what();
        }
        return read;
    }

  private:
    std::string setting_;
    std::unique_ptr<teaching::Journal> journal_;
};

// readContext_ has no parent because Qt refuses to move an object with a parent to another thread.
// The widgets are built before the first Reload, since Show writes into them.
JournalPage::JournalPage(QWidget* parent)
    : QWidget(parent), reader_(std::make_unique<Reader>()), readContext_(new QObject) {
    setObjectName(QStringLiteral("journalPage"));
    readThread_.setObjectName(QStringLiteral("journalReader"));
    readContext_->moveToThread(&readThread_);
    readThread_.start();
    BuildLayout();
    Reload();
}

JournalPage::~JournalPage() {
    // A read under way ends first (a server that does not answer: at its connection's timeout).
    readThread_.quit();
    // After this no read can be running, so readContext_ can be deleted from this thread and
    // reader_ can go with the other members.
    readThread_.wait();
    delete readContext_;
}

void JournalPage::BuildLayout() {
    auto* caption = PlainLabel(QStringLiteral("Журнал:"));
    whereLabel_ = PlainLabel();
    whereLabel_->setObjectName(QStringLiteral("journalWhere"));
    whereLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* settingButton = new QPushButton(QStringLiteral("Где хранить журнал…"));
    settingButton->setObjectName(QStringLiteral("journalSettingButton"));
    connect(settingButton, &QPushButton::clicked, this, &JournalPage::ChooseSetting);
    auto* reloadButton = new QPushButton(QStringLiteral("Обновить"));
    reloadButton->setObjectName(QStringLiteral("journalReloadButton"));
    connect(reloadButton, &QPushButton::clicked, this, &JournalPage::Reload);
    auto* top = new QHBoxLayout;
    top->addWidget(caption);
    top->addWidget(whereLabel_, 1);
    top->addWidget(settingButton);
    top->addWidget(reloadButton);

    messageLabel_ = PlainLabel();
    messageLabel_->setObjectName(QStringLiteral("journalMessage"));
    messageLabel_->setStyleSheet(QStringLiteral("color: #a00000"));
    messageLabel_->setWordWrap(true);
    messageLabel_->hide();

    classList_ = new QListWidget;
    classList_->setObjectName(QStringLiteral("journalClassList"));
    classList_->setMaximumWidth(120);
    connect(classList_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item != nullptr)
            SelectClass(item->data(kFolderRole).toString());
    });
    auto* classBox = new QVBoxLayout;
    classBox->addWidget(PlainLabel(QStringLiteral("Классы")));
    classBox->addWidget(classList_);

    table_ = new QTableWidget;
    table_->setObjectName(QStringLiteral("journalTable"));
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->verticalHeader()->hide();
    connect(table_, &QTableWidget::itemSelectionChanged, this, &JournalPage::ShowPupil);

    pupilLabel_ = PlainLabel(QStringLiteral("Выберите ученика в журнале"));
    pupilLabel_->setObjectName(QStringLiteral("journalPupilLabel"));
    pupilLabel_->setWordWrap(true);
    history_ = new QTableWidget(0, kHistoryColumns);
    history_->setObjectName(QStringLiteral("pupilHistory"));
    history_->setHorizontalHeaderLabels({QStringLiteral("Сохранено"), QStringLiteral("Задание"),
                                         QStringLiteral("Оценка"), QStringLiteral("Ошибок"),
                                         QStringLiteral("Владелец файла")});
    history_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    history_->setSelectionMode(QAbstractItemView::NoSelection);
    history_->verticalHeader()->hide();
    history_->horizontalHeader()->setSectionResizeMode(kTask, QHeaderView::Stretch);

    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setTitle(QStringLiteral("Оценки ученика"));
    chartView_ = new QChartView(chart);
    chartView_->setObjectName(QStringLiteral("pupilChart"));
    chartView_->setRenderHint(QPainter::Antialiasing);
    chartView_->setMinimumSize(240, 180);

    auto* csvButton = new QPushButton(QStringLiteral("Сохранить журнал (CSV)…"));
    csvButton->setObjectName(QStringLiteral("journalCsvButton"));
    connect(csvButton, &QPushButton::clicked, this, &JournalPage::SaveCsv);
    auto* pdfButton = new QPushButton(QStringLiteral("Журнал для печати (PDF)…"));
    pdfButton->setObjectName(QStringLiteral("journalPdfButton"));
    connect(pdfButton, &QPushButton::clicked, this, &JournalPage::SavePdf);

    auto* historyBox = new QVBoxLayout;
    historyBox->setContentsMargins(0, 0, 0, 0);
    historyBox->addWidget(pupilLabel_);
    historyBox->addWidget(history_, 1);
    auto* historyWidget = new QWidget;
    historyWidget->setLayout(historyBox);
    auto* pupilSplit = new QSplitter(Qt::Horizontal);
    pupilSplit->addWidget(historyWidget);
    pupilSplit->addWidget(chartView_);
    pupilSplit->setSizes({500, 360});

    auto* middle = new QSplitter(Qt::Vertical);
    middle->addWidget(table_);
    middle->addWidget(pupilSplit);
    middle->setStretchFactor(0, 3);
    middle->setStretchFactor(1, 2);
    middle->setSizes({380, 250});

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(csvButton);
    buttons->addWidget(pdfButton);
    auto* centre = new QVBoxLayout;
    centre->addWidget(middle, 1);
    centre->addLayout(buttons);

    auto* body = new QHBoxLayout;
    body->addLayout(classBox);
    body->addLayout(centre, 1);
    auto* page = new QVBoxLayout(this);
    page->addLayout(top);
    page->addWidget(messageLabel_);
    page->addLayout(body, 1);
}

void JournalPage::ShowMessage(const QString& text) {
    messageLabel_->setText(text);
    messageLabel_->setVisible(!text.isEmpty());
}

// The read makes two queued hops: to readThread_ through readContext_, then back to the page. The
// class name is copied into the call, because the window may change currentClass_ meanwhile.
// Requests are numbered: if 7 and 8 are both queued, both are read, but the answer to 7 finds
// asked_ at 8 and is dropped.
void JournalPage::Reload() {
    const std::uint64_t asked = ++asked_;
    // A plain pointer is enough: the destructor waits for the thread before reader_ is destroyed.
    Reader* reader = reader_.get();
    QMetaObject::invokeMethod(
        readContext_,
        [this, reader, asked, className = currentClass_] {
            auto read = std::make_shared<const Read>(reader->ReadJournal(className));
            // The page waits for this thread before it goes, and a call queued for it then is
            // dropped with it.
            QMetaObject::invokeMethod(
                this,
                [this, asked, read] {
                    if (asked == asked_)
                        Show(*read);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

// When no class was asked for, the reader has picked one, so currentClass_ is taken from the
// result. After a failure the class list and register come out empty, but currentClass_ stays, and
// the next Reload asks for the same class.
void JournalPage::Show(const Read& read) {
    if (read.error.empty()) {
        whereLabel_->setText(Q(read.where));
        currentClass_ = read.className;
        entries_ = read.entries;
        ShowMessage({});
    } else {
        entries_.clear();
        ShowMessage(QStringLiteral("Журнал не читается: %1").arg(Q(read.error)));
    }
    {
        // Rebuilding the list changes its current item; with its signals blocked, that does not
        // come back through SelectClass as if the teacher had chosen a class.
        const QSignalBlocker block(classList_);
        classList_->clear();
        for (const std::string& name : read.classes) {
            auto* item = new QListWidgetItem(Q(name), classList_);
            item->setData(kFolderRole, Q(name));
            if (name == currentClass_)
                classList_->setCurrentItem(item);
        }
    }
    // register_.entries holds positions in entries_, so the register has to be rebuilt whenever
    // entries_ is replaced; otherwise ShowPupil would pick the wrong entries.
    register_ = teaching::MakeRegister(currentClass_, entries_);
    ShowRegister();
    emit reloaded();
}

// Choosing the current class again reads nothing; Reload is the way to refresh it. Otherwise the
// name is stored first, because Reload sends currentClass_ to the reader.
void JournalPage::SelectClass(const QString& className) {
    const std::string name = className.toStdString();
    if (name == currentClass_)
        return;
    currentClass_ = name;
    Reload();
}

QString JournalPage::CurrentClass() const {
    return Q(currentClass_);
}

void JournalPage::SelectPupil(int row) {
    table_->selectRow(row);
}

// Column 0 holds the name, columns 1 to n the lessons and column n + 1 the average: 3 lessons make
// 5 columns, with the average in column 4. Rows follow register_.pupils, which lets ShowPupil use
// a row as an index.
void JournalPage::ShowRegister() {
    QString selected;
    // The selected pupil is remembered by name, since rows can shift in the new register. This
    // must come before clear(), which removes the items.
    if (const auto rows = table_->selectionModel()->selectedRows(); !rows.isEmpty())
        selected = table_->item(rows.front().row(), 0)->text();
    // Keeps selection changes during the refill from calling ShowPupil; it is called once at the
    // end.
    const QSignalBlocker block(table_);
    table_->clear();
    const int lessons = static_cast<int>(register_.lessons.size());
    table_->setColumnCount(lessons + 2);
    table_->setRowCount(static_cast<int>(register_.pupils.size()));
    QStringList headings{QStringLiteral("Ученик")};
    for (const teaching::JournalLesson& lesson : register_.lessons) {
        headings << (lesson.task.empty() ? QStringLiteral("Без задания") : Q(lesson.task)) + "\n" +
                        Q(lesson.day);
    }
    headings << QStringLiteral("Средняя");
    table_->setHorizontalHeaderLabels(headings);
    for (int l = 0; l < lessons; ++l) {
        // The header items exist only after setHorizontalHeaderLabels has made them, so the
        // tooltips come second.
        table_->horizontalHeaderItem(l + 1)->setToolTip(
            Q(teaching::LessonTitle(register_.lessons[static_cast<std::size_t>(l)])));
    }
    for (int p = 0; p < table_->rowCount(); ++p) {
        const auto pupil = static_cast<std::size_t>(p);
        auto* name = new QTableWidgetItem(Q(register_.pupils[pupil]));
        name->setToolTip(Q(register_.pupils[pupil]));
        table_->setItem(p, 0, name);
        for (int l = 0; l < lessons; ++l) {
            const std::vector<int>& marks = register_.marks[pupil][static_cast<std::size_t>(l)];
            auto* cell = new QTableWidgetItem(Q(teaching::MarksText(marks)));
            cell->setTextAlignment(Qt::AlignCenter);
            // A cell can hold several marks and the last one sets the colour: 2 then 4 is black, 4
            // then 2 is dark red. An empty cell has no last mark to ask.
            if (!marks.empty())
                cell->setForeground(MarkColour(marks.back()));
            table_->setItem(p, l + 1, cell);
        }
        auto* average = new QTableWidgetItem(Q(teaching::AverageText(register_, pupil)));
        average->setTextAlignment(Qt::AlignCenter);
        table_->setItem(p, lessons + 1, average);
    }
    table_->resizeColumnsToContents();
    table_->horizontalHeader()->setMaximumSectionSize(220);
    if (table_->columnWidth(0) > 220)
        table_->setColumnWidth(0, 220);
    for (int p = 0; p < table_->rowCount(); ++p) {
        if (table_->item(p, 0)->text() == selected)
            table_->selectRow(p);
    }
    // Called directly because the table's signals are blocked; it is also needed when the same
    // pupil stays selected, whose entries may have changed.
    ShowPupil();
}

// Empties the history and the chart first, so the early return below leaves nothing of the
// previous pupil behind.
void JournalPage::ShowPupil() {
    history_->setRowCount(0);
    QChart* chart = chartView_->chart();
    chart->removeAllSeries();
    // removeAllSeries deletes the series; a removed axis is handed back to be deleted here.
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
    const auto rows = table_->selectionModel()->selectedRows();
    if (rows.isEmpty() || rows.front().row() >= static_cast<int>(register_.pupils.size())) {
        pupilLabel_->setText(register_.pupils.empty()
                                 ? QStringLiteral("В журнале этого класса нет записей. Их делает "
                                                  "страница «Результаты», когда читает папку.")
                                 : QStringLiteral("Выберите ученика в журнале"));
        chart->setTitle(QStringLiteral("Оценки ученика"));
        return;
    }
    const auto pupil = static_cast<std::size_t>(rows.front().row());
    const std::vector<std::size_t>& mine = register_.entries[pupil];
    pupilLabel_->setText(QStringLiteral("%1: записей %2, средняя оценка %3")
                             .arg(Q(register_.pupils[pupil]))
                             .arg(mine.size())
                             .arg(Q(teaching::AverageText(register_, pupil))));
    history_->setRowCount(static_cast<int>(mine.size()));
    auto* line = new QLineSeries;
    auto* dots = new QScatterSeries;
    dots->setMarkerSize(9);
    // Taken from the first and last rows, not from a minimum and maximum, so the time axis is sure
    // to cover the points only if the pupil's entries come in time order.
    qint64 first = 0;
    qint64 last = 0;
    for (int r = 0; r < static_cast<int>(mine.size()); ++r) {
        const teaching::JournalEntry& entry = entries_[mine[static_cast<std::size_t>(r)]];
        const QString cells[kHistoryColumns] = {
            Q(teaching::FormatSavedTime(entry.savedSeconds)),
            entry.task ? Q(entry.task->name) : QStringLiteral("без задания"),
            QString::number(entry.mark), QString::number(entry.wrongQuestions.size()),
            Q(entry.owner)};
        for (int c = 0; c < kHistoryColumns; ++c) {
            auto* cell = new QTableWidgetItem(cells[c]);
            if (c == kMark || c == kErrors)
                cell->setTextAlignment(Qt::AlignCenter);
            if (c == kTask)
                cell->setToolTip(cells[c]);
            history_->setItem(r, c, cell);
        }
        // The date axis counts milliseconds since 1970 while entries store seconds: 1700000000
        // becomes 1700000000000.
        const qint64 ms = entry.savedSeconds * 1000;
        if (r == 0)
            first = ms;
        last = ms;
        // Both series get the same points. A line through a single point shows nothing, so the
        // dots are what make a lone mark visible.
        line->append(static_cast<qreal>(ms), entry.mark);
        dots->append(static_cast<qreal>(ms), entry.mark);
    }
    for (const int column : {kSaved, kMark, kErrors, kOwner})
        history_->resizeColumnToContents(column);
    chart->setTitle(QStringLiteral("Оценки: %1").arg(Q(register_.pupils[pupil])));
    // Series and axes must both be in the chart before attachAxis can join them, which is why the
    // attaching is left to the end.
    chart->addSeries(line);
    chart->addSeries(dots);
    auto* time = new QDateTimeAxis;
    time->setFormat(QStringLiteral("dd.MM"));
    // One tick for each entry, held between 2 and 6: 1 entry gives 2 ticks, 4 give 4 and 30 give
    // 6.
    time->setTickCount(std::min<int>(6, std::max<int>(2, static_cast<int>(mine.size()))));
    // A day either side, so that a single mark stands inside the chart.
    time->setRange(QDateTime::fromMSecsSinceEpoch(first - 86400000),
                   QDateTime::fromMSecsSinceEpoch(last + 86400000));
    chart->addAxis(time, Qt::AlignBottom);
    auto* marks = new QValueAxis;
    // Half a mark of room at each end keeps the dots at 2 and 5 off the edge. The ticks count from
    // the anchor 2 in steps of 1, so they fall on 2, 3, 4 and 5 rather than starting at 1.5.
    marks->setRange(1.5, 5.5);
    marks->setTickType(QValueAxis::TicksDynamic);
    marks->setTickAnchor(2);
    marks->setTickInterval(1);
    marks->setLabelFormat(QStringLiteral("%d"));
    chart->addAxis(marks, Qt::AlignLeft);
    for (QAbstractSeries* series :
         {static_cast<QAbstractSeries*>(line), static_cast<QAbstractSeries*>(dots)}) {
        series->attachAxis(time);
        series->attachAxis(marks);
    }
}

// Blank input is trimmed to the empty setting. True means that the setting was stored; whether the
// journal can be opened shows only later, when the read reaches Show.
bool JournalPage::SetSetting(const QString& setting, QString* error) {
    try {
        teaching::WriteJournalSetting(setting.trimmed().toStdString());
    } catch (const teaching::JournalError& e) {
        if (error != nullptr)
            *error = Q(e.what());
        return false;
    }
    // The old class name may not exist in the new journal; an empty one lets the reader pick the
    // first class there.
    currentClass_.clear();
    Reload();
    return true;
}

void JournalPage::ChooseSetting() {
    QString defaultPath;
    try {
        defaultPath = Q(teaching::DefaultJournalPath());
    } catch (const teaching::JournalError& error) {
        defaultPath = Q(error.what());
    }
    bool ok = false;
    const QString setting = QInputDialog::getText(
        this, QStringLiteral("Где хранить журнал"),
        QStringLiteral("Оставьте поле пустым, чтобы журнал хранился в файле на этом компьютере:\n"
                       "%1\n\n"
                       "Для общего журнала школы на сервере PostgreSQL напишите, например:\n"
                       "postgresql:host=сервер dbname=журнал user=учитель\n"
                       "или postgresql:service=schooltest (файл ~/.pg_service.conf).\n"
                       "Пароль здесь не пишите: его место — файл ~/.pgpass (права 600).")
            .arg(defaultPath),
        QLineEdit::Normal, Q(teaching::ReadJournalSetting()), &ok);
    // An empty text is a valid answer, so only `ok` tells it from a cancelled dialog.
    if (!ok)
        return;
    QString error;
    if (!SetSetting(setting, &error))
        QMessageBox::warning(this, QString(), error);
}

bool JournalPage::ExportCsv(const QString& path, QString* error) const {
    return SaveReportBytes(path, teaching::RegisterCsv(register_), error);
}

// Prints register_ as it was last shown. Headings, `centred` and each row need the same number of
// cells: the name, one for each lesson, the average, so 5 for 3 lessons.
int JournalPage::ExportPdf(const QString& path, QString* error) const {
    if (currentClass_.empty()) {
        if (error != nullptr)
            *error = QStringLiteral("Класс не выбран");
        return 0;
    }
    const QString title = QStringLiteral("Журнал: класс ") + Q(currentClass_);
    PdfReport pdf(title);
    pdf.Heading(title);
    pdf.Line(QStringLiteral("Дата: ") +
             QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")));
    PdfReport::Table table;
    table.headings << QStringLiteral("Ученик");
    table.centred.push_back(false);
    for (const teaching::JournalLesson& lesson : register_.lessons) {
        table.headings << (lesson.task.empty() ? QStringLiteral("Без задания") : Q(lesson.task)) +
                              u'\n' + Q(lesson.day);
        table.centred.push_back(true);
    }
    table.headings << QStringLiteral("Средняя");
    table.centred.push_back(true);
    table.flexible = 0;  // the names wrap in the room the marks leave
    for (std::size_t p = 0; p < register_.pupils.size(); ++p) {
        QStringList row{Q(register_.pupils[p])};
        // The marks have a cell for each lesson, empty ones included, so they stay under their
        // headings.
        for (const std::vector<int>& cell : register_.marks[p])
            row << Q(teaching::MarksText(cell));
        row << Q(teaching::AverageText(register_, p));
        table.rows.push_back(std::move(row));
    }
    pdf.Print(table);
    return pdf.Save(path, error);
}

void JournalPage::SaveCsv() {
    if (currentClass_.empty()) {
        QMessageBox::information(this, QString(), QStringLiteral("В журнале ещё нет классов."));
        return;
    }
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Сохранить журнал"),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/" +
            Q(teaching::JournalText(currentClass_)).remove('/') + QStringLiteral(" журнал.csv"),
        QStringLiteral("Таблица CSV (*.csv)"), nullptr, QFileDialog::DontUseNativeDialog);
    if (path.isEmpty())
        return;
    QString error;
    if (!ExportCsv(path, &error))
        QMessageBox::warning(this, QString(), QStringLiteral("Журнал не сохранён: %1").arg(error));
}

void JournalPage::SavePdf() {
    if (currentClass_.empty()) {
        QMessageBox::information(this, QString(), QStringLiteral("В журнале ещё нет классов."));
        return;
    }
    // A '/' in the class name would be taken as a folder, so it is removed: class 5/А suggests the
    // file name "5А журнал.pdf".
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Журнал для печати"),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/" +
            Q(currentClass_).remove('/') + QStringLiteral(" журнал.pdf"),
        QStringLiteral("Документ PDF (*.pdf)"), nullptr, QFileDialog::DontUseNativeDialog);
    if (path.isEmpty())
        return;
    QString error;
    if (ExportPdf(path, &error) == 0)
        QMessageBox::warning(this, QString(), QStringLiteral("Журнал не сохранён: %1").arg(error));
}

}  // namespace teacher
