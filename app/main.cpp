// The school test program. It takes no command line.
#include "ui/Program.h"

int main() {
    return ui::RunProgram();
}
