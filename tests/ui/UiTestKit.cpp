/*
 * Supplies the fixtures that window tests are built from: boxes recorded in memory, task bytes in
 * code page 1251, a temporary results share, simulated typing and an automatic answer to the file
 * dialog. Task text is written in UTF-8 and converted just before it becomes file bytes. Helpers
 * that cannot do their work mostly throw, which stops a test at the cause. RunTests builds the
 * environment first, then the application, and only then runs the tests.
 */
#include "UiTestKit.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <stdexcept>

#include "platform/CodePage.h"
#include "tests/support/QtTestSetup.h"
#include "ui/Program.h"

namespace uitest {

// Clearing means a second call returns only the boxes shown since the first; endRequests is left
// alone.
QStringList RecordingShell::TakeTexts() {
    QStringList texts;
    for (const Box& box : boxes)
        texts << box.text;
    boxes.clear();
    return texts;
}

void RecordingShell::Record(Box box) {
    // The box is stored before the callback runs, so the callback finds it in boxes. The callback
    // gets the local copy, which stays valid even if it calls TakeTexts and empties the vector.
    boxes.push_back(box);
    if (whileShown)
        whileShown(box);
}

engine::Dependencies ZeroDraws() {
    engine::Dependencies deps;
    deps.draw = [](std::int32_t) { return 0; };
    return deps;
}

std::string Cp1251(const std::string& utf8) {
    const auto bytes = platform::Utf8ToCp1251(utf8);
    if (!bytes)
        throw std::invalid_argument("no code page 1251 form: " + utf8);
    return *bytes;
}

std::string TaskBytes(const std::vector<Question>& questions) {
    // The whole task is converted at once, so a single character without a 1251 form makes the
    // call throw.
    return Cp1251(testsupport::TaskBytes(questions));
}

std::vector<Question> PlainQuestions(int count) {
    std::vector<Question> questions;
    for (int i = 1; i <= count; ++i) {
        questions.push_back({"Вопрос " + std::to_string(i), "ответ " + std::to_string(i),
                             "неверно 1", "неверно 2", "неверно 3", ""});
    }
    return questions;
}

void WriteBytes(const QString& path, const std::string& bytes) {
    QFile file(path);
    // A short write counts as a failure too, not only a file that won't open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size())) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

std::string ReadBytes(const QString& path) {
    QFile file(path);
    // The marker lets a comparison tell an absent file from an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll().toStdString();
}

std::string Native(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

Share::Share() {
    for (const char* klass : {"7кл", "8кл", "9кл", "10кл", "11кл"})
        ClassFolder(QString::fromUtf8(klass));
}

engine::Settings Share::Settings() const {
    return {Native(NetworkRoot()), "teacher"};
}

QString Share::Folder(const QString& name) const {
    const QString path = dir_.filePath(name);
    QDir().mkpath(path);
    return path;
}

QString Share::ClassFolder(const QString& klass) const {
    // "net" and "teacher" have to agree with NetworkRoot() and Settings(), or the program would
    // look for the class folders elsewhere.
    return Folder(QStringLiteral("net/teacher/сеть/") + klass);
}

QString Share::NetworkRoot() const {
    return dir_.filePath(QStringLiteral("net"));
}

void TypeText(QWidget* widget, const QString& text) {
    // The character travels as the event's text with an unknown key code, so Cyrillic letters need
    // no key of their own.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Create this before the call that opens the dialog: that call blocks in its own event loop, and
// the timer fires inside it.
FileDialogAnswer::FileDialogAnswer(std::optional<QString> fileName)
    : fileName_(std::move(fileName)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
}

void FileDialogAnswer::Poll() {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible())
        return;
    // Stopped before answering, so the dialog is answered once. Answered() turns true for a cancel
    // as well.
    timer_.stop();
    answered_ = true;
    directory = dialog->directory().absolutePath();
    nameFilters = dialog->nameFilters();
    if (!fileName_) {
        dialog->reject();
        return;
    }
    auto* nameBox = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // Without the name box the dialog is cancelled, so the blocked caller returns instead of
    // waiting forever.
    if (nameBox == nullptr) {
        dialog->reject();
        return;
    }
    nameBox->setText(*fileName_);
    QTest::keyClick(nameBox, Qt::Key_Return);
}

QObject* Child(QObject& root, const char* name) {
    QObject* child = root.findChild<QObject*>(QString::fromLatin1(name));
    if (child == nullptr)
        throw std::runtime_error(std::string("no control named ") + name);
    return child;
}

int RunTests(int argc, char** argv, QObject& tests) {
    testsupport::QtTestOptions options;
    options.screen = QSize(1024, 768);
    testsupport::QtTestSetup setup(options);

    // Declared before the application, so it is destroyed after it.
    RecordingShell lastNet;
    ui::Application app(argc, argv, lastNet);
    ui::PrepareApplication(app);
    return QTest::qExec(&tests, argc, argv);
}

}  // namespace uitest
