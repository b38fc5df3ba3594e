// Writes the teacher's program's icon as a PNG file for the desktop's icon theme. Run at build
// time.
//   schooltest-teacher-icon FILE.png
#include <QImage>
#include <QString>

#include <cstdio>

#include "teacher/Program.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE.png\n",
                     argc > 0 ? argv[0] : "schooltest-teacher-icon");
        return 2;
    }
    if (!teacher::TeacherIconImage().save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
