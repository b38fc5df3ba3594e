// schooltest-convert: task files to and from the quiz formats, variants, a paper copy. A thin
// entry point over teaching/fit/ConvertCommand.h.
#include <QGuiApplication>

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/Offscreen.h"
#include "teaching/fit/ConvertCommand.h"

// Runs the command on the arguments after the program name and returns its status; an exception
// that escapes it becomes a message on stderr and status 2.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Has to precede the QGuiApplication below, which picks its platform when constructed.
    app::UseOffscreenWithoutDisplay();
    // Qt gets only the program name, so it cannot take the command's arguments for options of its
    // own.
    int qtArgc = 1;
    char name[] = "schooltest-convert";
    char* qtArgv[] = {name, nullptr};
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::cerr << "schooltest-convert: " << text.toStdString() << '\n';
    });
    QGuiApplication app(qtArgc, qtArgv);
    try {
        return teaching::fit::RunConvertCommand(args, std::cin, std::cout, std::cerr,
                                                SCHOOLTEST_VERSION);
    } catch (const std::exception& error) {
        std::cerr << "schooltest-convert: " << error.what() << '\n';
        return 2;
    }
}
