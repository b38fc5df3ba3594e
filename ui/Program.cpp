/*
 * Starts the program, runs its event loop and turns start-up errors into a message and an exit
 * code. RunProgram checks for a display, creates the shell, the application object and its look,
 * then builds the windows and enters the loop. Errors thrown while the windows are built or first
 * shown go to ShowStartupFailure and give exit code 1. Application::notify passes each event
 * through RunHandler, which reports to the shell, so the shell must exist before the application
 * and outlive it.
 */
#include "ui/Program.h"

#include <QAbstractButton>
#include <QIcon>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPixmap>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

#include "layout/Fonts.h"
#include "layout/Layout.h"
#include "platform/Errors.h"
#include "ui/BuildSettings.h"
#include "ui/ProgramIcon.h"
#include "ui/ProgramStyle.h"
#include "ui/Shell.h"
#include "ui/WindowHints.h"

namespace ui {

namespace {

// The first matching test gives the name. For other types the text is typeid's name, whose
// spelling depends on the compiler.
QString KindOf(const std::exception& error) {
    if (dynamic_cast<const platform::EInOutError*>(&error))
        return QStringLiteral("EInOutError");
    if (dynamic_cast<const platform::EInvalidGraphic*>(&error))
        return QStringLiteral("EInvalidGraphic");
    if (dynamic_cast<const platform::EFOpenError*>(&error))
        return QStringLiteral("EFOpenError");
    if (dynamic_cast<const platform::EReadError*>(&error))
        return QStringLiteral("EReadError");
    return QString::fromLatin1(typeid(error).name());
}

// An error before the event loop runs ends the program, after this box.
void ShowStartupFailure(const QString& kind, const QString& text) {
    // Both values go in by one arg call, so a %2 inside the kind is not taken for a placeholder.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"),
                    QStringLiteral("Ошибка %1 при запуске программы:\n%2").arg(kind, text),
                    QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.exec();
}

}  // namespace

Forms::Forms(Shell& shell, engine::Settings settings, engine::Dependencies deps)
    : Form1(shell, std::move(settings), std::move(deps)) {}

Application::Application(int& argc, char** argv, Shell& shell)
    : QApplication(argc, argv), shell_(shell) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    bool result = false;
    // If the handler throws, result stays false, so Qt sees the event as not handled once the
    // error has been reported.
    RunHandler(shell_, [&] { result = QApplication::notify(receiver, event); });
    return result;
}

void PrepareApplication(QApplication& app) {
    QGuiApplication::setApplicationDisplayName(QString());
    UseProgramStyle();
    layout::SubstituteFonts();
    QApplication::setFont(layout::ProgramFont(layout::kWindowFont));
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(ProgramIconImage())));
    app.setQuitOnLastWindowClosed(false);
}

void InstallRussianTranslation(QApplication& app) {
    auto translator = std::make_unique<QTranslator>(&app);
    if (translator->load(QStringLiteral("qtbase_ru"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // From here on the application, as parent, deletes the translator; if load fails, the
        // unique_ptr does.
        QApplication::installTranslator(translator.release());
    }
}

engine::Settings CompiledSettings() {
    return {build::kNetworkRoot, build::kResultsHost};
}

// An empty value counts as unset: an empty DISPLAY alone gives false, while
// QT_QPA_PLATFORM=offscreen is enough without a display.
bool DisplayNamed(const char* x11Display, const char* waylandDisplay, const char* qtPlatform) {
    const auto named = [](const char* value) { return value != nullptr && *value != '\0'; };
    return named(x11Display) || named(waylandDisplay) || named(qtPlatform);
}

bool HasDisplay(const char* program) {
    if (DisplayNamed(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                     std::getenv("QT_QPA_PLATFORM")))
        return true;
    std::fprintf(stderr,
                 "%s: нет экрана: программа работает только в графическом сеансе "
                 "(переменная DISPLAY не задана)\n",
                 program);
    return false;
}

int RunProgram() {
    // Checked before the application object exists, because Qt aborts the process in that
    // constructor when no platform plugin can start.
    if (!HasDisplay("schooltest"))
        return 1;

    // The command line is not read. The program's name is left empty as well: where a window's
    // title is empty, the window system would show that name instead.
    int argc = 1;
    char name[] = "";
    // QApplication refers to argc and argv for its whole life, so both are declared before app.
    char* argv[] = {name, nullptr};

    DesktopShell shell;
    Application app(argc, argv, shell);
    PrepareApplication(app);
    InstallRussianTranslation(app);

    // Declared after app, so that the windows are destroyed first: widgets must not outlive the
    // application object.
    std::unique_ptr<Forms> forms;
    try {
        forms = std::make_unique<Forms>(shell, CompiledSettings());
        SetApplicationId(forms->Form1, "schooltest");
        forms->Form1.ShowFillingScreen();
    } catch (const std::exception& error) {
        ShowStartupFailure(KindOf(error), QString::fromStdString(error.what()));
        return 1;
    } catch (...) {
        ShowStartupFailure(QStringLiteral("Exception"), QString::fromUtf8(kUnknownFaultText));
        return 1;
    }
    QApplication::exec();
    return 0;
}

}  // namespace ui
