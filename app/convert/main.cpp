// schooltest-convert: task files to and from the quiz formats, variants, a paper copy. A thin
// entry point over teaching/fit/ConvertCommand.h.
#include <QGuiApplication>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "teaching/fit/ConvertCommand.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // The paper copy and pictures need a Qt Gui application; without a display (over ssh, in a
    // script) it runs on the offscreen platform.
    const auto named = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    if (!named("DISPLAY") && !named("WAYLAND_DISPLAY") && !named("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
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
