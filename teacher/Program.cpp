#include "teacher/Program.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QSocketNotifier>
#include <QTranslator>

#include "layout/Fonts.h"
#include "platform/StopSignals.h"
#include "teacher/EditorPage.h"
#include "teacher/JournalPage.h"
#include "teacher/JournalRecorder.h"
#include "teacher/Prompts.h"
#include "teacher/ResultsPage.h"
#include "teacher/TeacherWindow.h"
#include "ui/Program.h"
#include "ui/ProgramIcon.h"

namespace teacher {

QImage TeacherIconImage() {
    QImage image = ui::ProgramIconImage().convertToFormat(QImage::Format_ARGB32);
    QPainter painter(&image);
    // A yellow pencil with a dark point, from the lower right towards the sheet.
    painter.setPen(QPen(QColor(0, 0, 0), 1));
    painter.setBrush(QColor(255, 255, 0));
    painter.drawPolygon(QPolygon({{31, 21}, {21, 31}, {15, 25}, {25, 15}}));
    painter.setBrush(QColor(0, 0, 0));
    painter.drawPolygon(QPolygon({{15, 25}, {21, 31}, {12, 31}}));
    painter.end();
    return image;
}

namespace {

class QtRussian final : public QTranslator {
  public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* source, const char* disambiguation,
                      int n) const override {
        QString text = QTranslator::translate(context, source, disambiguation, n);
        // The file dialog's icon provider moved to a context the translation does not have
        // yet; the dialog's own context has the same words.
        if (text.isEmpty() && qstrcmp(context, "QAbstractFileIconProvider") == 0)
            text = QTranslator::translate("QFileDialog", source, disambiguation, n);
        return text;
    }
};

}  // namespace

QTranslator* InstallQtRussian(QCoreApplication& app) {
    auto* translator = new QtRussian(&app);
    if (!translator->load(QStringLiteral("qtbase_ru"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}

EditorPage* AddPages(TeacherWindow& window, Prompts& prompts, const QString& share) {
    auto* editor = new EditorPage(prompts, ui::CompiledSettings());
    window.AddPage(editor, QStringLiteral("Задания"));
    auto* results = new ResultsPage(prompts, share);
    results->SetEditorTask([editor] { return editor->FilePath(); });
    window.AddPage(results, QStringLiteral("Результаты"));
    auto* journal = new JournalPage;
    window.AddPage(journal, QStringLiteral("Журнал"));
    // Every read of the share is recorded; the journal shows what was new.
    results->SetRecorder(MakeJournalRecorder());
    QObject::connect(results, &ResultsPage::refreshed, journal, [results, journal] {
        if (results->Snapshot().journalAdded > 0)
            journal->Reload();
    });
    return editor;
}

namespace {

// The window until the program ends, or until `stopSignals` hands over a signal: then `stoppedBy`.
int RunWindow(int argc, char** argv, platform::StopSignals& stopSignals, int& stoppedBy) {
    QApplication app(argc, argv);
    QSocketNotifier stopNotifier(stopSignals.Descriptor(), QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &app, [&] {
        if (const int signal = stopSignals.Take(); signal != 0 && stoppedBy == 0) {
            stoppedBy = signal;
            QCoreApplication::exit(128 + signal);
        }
    });
    QCoreApplication::setOrganizationName(QStringLiteral("schooltest"));
    QCoreApplication::setApplicationName(QStringLiteral("schooltest-teacher"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Школьный тест — учитель"));
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(TeacherIconImage())));
    // The preview shows the pupil's window in its own fonts.
    layout::SubstituteFonts();
    InstallQtRussian(app);

    DesktopPrompts prompts;
    TeacherWindow window;
    EditorPage* editor = AddPages(window, prompts);
    window.show();
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1)
        editor->OpenTask(arguments.at(1));
    return QApplication::exec();
}

}  // namespace

int RunTeacherProgram(int argc, char** argv) {
    if (!ui::HasDisplay("schooltest-teacher"))
        return 1;
    // Stopped from outside (SIGTERM, SIGHUP at logout, SIGINT), the program leaves its event
    // loops, so that the window and its temporary folder go as at an ordinary end, and then ends
    // by that signal.
    platform::StopSignals stopSignals;
    int stoppedBy = 0;
    const int status = RunWindow(argc, argv, stopSignals, stoppedBy);
    if (stoppedBy != 0)
        platform::EndBySignal(stoppedBy);
    return status;
}

}  // namespace teacher
