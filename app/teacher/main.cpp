// The teacher's program: schooltest-teacher [TASK FILE]
#include "teacher/Program.h"

int main(int argc, char** argv) {
    return teacher::RunTeacherProgram(argc, argv);
}
