// The program exactly as app/main.cpp starts it, with FirstFrameProbe.cpp linked in.
#include "ui/Program.h"

int main() {
    return ui::RunProgram();
}
