// Writes the program's icon, the one the window system shows for its window, as the files of the
// desktop's icon theme (IconFiles.h). Run at build time.
//   schooltest-icon FOLDER
#include <QString>

#include <cstdio>

#include "packaging/IconFiles.h"
#include "ui/ProgramIcon.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argc > 0 ? argv[0] : "schooltest-icon");
        return 2;
    }
    return packaging::WriteIconFiles(ui::ProgramIconImage(), QString::fromLocal8Bit(argv[1]),
                                     QStringLiteral("schooltest"))
               ? 0
               : 1;
}
