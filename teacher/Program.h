// The teacher's program, schooltest-teacher: one window with its parts as pages. The command line
// may name a task file to open.
#pragma once

#include <QImage>

namespace teacher {

// The program's icon: the pupil's test sheet with a pencil over it, 32 × 32.
QImage TeacherIconImage();

// The whole program; returns its exit code.
int RunTeacherProgram(int argc, char** argv);

}  // namespace teacher
