// What the window tests share: a shell that records the boxes instead of showing them, task files
// and a results share in temporary folders, typing one key event at a time, answering Qt's file
// dialog from a timer, and a main() that sets up the offscreen screen before the application.
#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "tests/support/TaskFile.h"
#include "ui/Shell.h"

class QObject;
class QWidget;

namespace uitest {

struct Box {
    enum Kind { Error, Notice } kind;
    QString text;
};

// Records every box and every request to end, and returns at once.
class RecordingShell : public ui::Shell {
  public:
    void ErrorBox(const QString& text) override { Record({Box::Error, text}); }
    void NoticeBox(const QString& text) override { Record({Box::Notice, text}); }
    void RequestEnd() override { ++endRequests; }

    // The texts of the boxes shown so far, and forgets them.
    QStringList TakeTexts();

    std::vector<Box> boxes;
    int endRequests = 0;
    // Runs while a box "is up", before it returns.
    std::function<void(const Box&)> whileShown;

  private:
    void Record(Box box);
};

// Every draw 0: the answers are shown as file answers 2, 3, 4, 1, so the correct one is on
// answer button 4.
engine::Dependencies ZeroDraws();
inline constexpr int kCorrectButton = 4;
inline constexpr int kWrongButton = 1;

// One question of a task, in UTF-8 here; the task file holds it in code page 1251.
using Question = testsupport::Question;

// The bytes of a task file: six CR LF lines per question, code page 1251.
std::string TaskBytes(const std::vector<Question>& questions);
// Questions "Вопрос 1" … "Вопрос n" with the answers "ответ 1" … and "неверно 1" … "неверно 3",
// without pictures.
std::vector<Question> PlainQuestions(int count);

// Picture files of each kind, made by our own generator.
std::string BitmapBytes(int width, int height);
std::string IconBytes();              // 32 × 32
std::string MetafileBytes();          // 240 × 144, placeable
std::string EnhancedMetafileBytes();  // 240 × 144

void WriteBytes(const QString& path, const std::string& bytes);
std::string ReadBytes(const QString& path);
std::string Cp1251(const std::string& utf8);
std::string Native(const QString& path);

// A temporary folder with a results share: <root>/net/teacher/сеть/7кл … 11кл.
class Share {
  public:
    Share();
    engine::Settings Settings() const;
    // <root>/<name>, created with its parents.
    QString Folder(const QString& name) const;
    QString ClassFolder(const QString& klass) const;
    QString NetworkRoot() const;
    QString Root() const { return dir_.path(); }

  private:
    QTemporaryDir dir_;
};

// Types the text into the widget, one key event per character.
void TypeText(QWidget* widget, const QString& text);

// Answers Qt's own file dialog as soon as it is the active modal window: types `fileName` into
// its name box and presses Enter, or cancels it when no name is given.
class FileDialogAnswer {
  public:
    explicit FileDialogAnswer(std::optional<QString> fileName);
    bool Answered() const { return answered_; }
    // The dialog as it was when answered.
    QString directory;
    QStringList nameFilters;

  private:
    void Poll();

    std::optional<QString> fileName_;
    QTimer timer_;
    bool answered_ = false;
};

// The child of `root` with this objectName, or a test failure.
QObject* Child(QObject& root, const char* name);
template <class T>
T* Get(QObject& root, const char* name) {
    return qobject_cast<T*>(Child(root, name));
}

// Runs the test object under the offscreen platform with a 1024 × 768 screen, temporary
// XDG folders and the program's application settings.
int RunTests(int argc, char** argv, QObject& tests);

}  // namespace uitest

#define UITEST_MAIN(TestClass)                      \
    int main(int argc, char** argv) {               \
        TestClass tests;                            \
        return uitest::RunTests(argc, argv, tests); \
    }
