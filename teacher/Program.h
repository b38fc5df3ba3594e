// The teacher's program, schooltest-teacher: one window with its parts as pages. The command line
// may name a task file to open.
#pragma once

#include <QImage>
#include <QString>

class QCoreApplication;
class QTranslator;

namespace teacher {

class EditorPage;
class Prompts;
class TeacherWindow;

// The program's icon: the pupil's test sheet with a pencil over it, 32 × 32.
QImage TeacherIconImage();

// The program's pages, in their order: "Задания", the editor, and "Результаты", the class's
// results of `share` (empty: the folder shown last, else the one the programs are built for).
// Returns the editor.
EditorPage* AddPages(TeacherWindow& window, Prompts& prompts, const QString& share = {});

// Qt's Russian translation (qtbase_ru) for the program's dialogs, installed in `app`, which owns
// it; null when it is not installed on this computer. A text Qt's translation holds in another
// place only (since Qt 6 the file dialog's "Folder" and "Drive" are asked for under a context
// of their own) is taken from there.
QTranslator* InstallQtRussian(QCoreApplication& app);

// The whole program; returns its exit code.
int RunTeacherProgram(int argc, char** argv);

}  // namespace teacher
