// Writes the teacher's program's icon as the files of the desktop's icon theme (IconFiles.h).
// Run at build time.
//   schooltest-teacher-icon FOLDER
#include <QString>

#include <cstdio>

#include "packaging/IconFiles.h"
#include "teacher/Program.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argc > 0 ? argv[0] : "schooltest-teacher-icon");
        return 2;
    }
    return packaging::WriteIconFiles(teacher::TeacherIconImage(), QString::fromLocal8Bit(argv[1]),
                                     QStringLiteral("schooltest-teacher"))
               ? 0
               : 1;
}
