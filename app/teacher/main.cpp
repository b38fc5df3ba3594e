// The teacher's program: schooltest-teacher [TASK FILE], or schooltest-teacher --version
#include "app/Version.h"
#include "teacher/Program.h"

int main(int argc, char** argv) {
    if (app::PrintVersionIfAsked(argc, argv, "schooltest-teacher"))
        return 0;
    return teacher::RunTeacherProgram(argc, argv);
}
