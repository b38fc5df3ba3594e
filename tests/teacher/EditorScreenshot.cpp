// Takes the README's picture of the editor: a small task with a photo that the editor has made
// into a bitmap, opened in the teacher's window on a real X server, grabbed once the live check
// has run. Run by screenshot.sh, by hand.
//   teacher_screenshot OUT.png
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

#include "layout/Fonts.h"
#include "teacher/EditorPage.h"
#include "teacher/PictureImport.h"
#include "teacher/Program.h"
#include "teacher/Prompts.h"
#include "teacher/TeacherWindow.h"
#include "teaching/TaskModel.h"

namespace {

// A photo-like picture, larger than the pupil's picture area: sky, sea, a shore and a sun.
QImage Landscape() {
    QImage image(1400, 1000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 600);
    sky.setColorAt(0, QColor(90, 150, 230));
    sky.setColorAt(1, QColor(200, 225, 250));
    painter.fillRect(0, 0, 1400, 600, sky);
    painter.fillRect(0, 600, 1400, 400, QColor(30, 90, 160));
    painter.setBrush(QColor(240, 210, 120));
    painter.setPen(Qt::NoPen);
    painter.drawPolygon(QPolygon({{0, 1000}, {0, 700}, {500, 820}, {900, 1000}}));
    painter.setBrush(QColor(255, 220, 60));
    painter.drawEllipse(QPoint(1100, 220), 110, 110);
    return image;
}

teaching::TaskQuestion Question(const char* text, const char* correct, const char* wrong1,
                                const char* wrong2, const char* wrong3) {
    teaching::TaskQuestion q;
    q.fields = {text, correct, wrong1, wrong2, wrong3, ""};
    return q;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.png\n", argc > 0 ? argv[0] : "teacher_screenshot");
        return 2;
    }
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("schooltest"));
    QCoreApplication::setApplicationName(QStringLiteral("schooltest-teacher"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Школьный тест — учитель"));
    layout::SubstituteFonts();

    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("уроки"));
    const QString folder = dir.filePath(QStringLiteral("уроки"));
    const QString photo = dir.filePath(QStringLiteral("Море у берега.jpg"));
    Landscape().save(photo, "JPG");
    const teacher::ImportedPicture picture =
        teacher::ImportPicture(photo, folder, platform::TextEncoding::Cp1251);

    teaching::TaskModel model;
    teaching::TaskQuestion first = Question("Какое море омывает Санкт-Петербург?", "Балтийское",
                                            "Чёрное", "Белое", "Каспийское");
    first[teaching::TaskField::Picture] = picture.name.toStdString();
    model.Insert(1, first);
    model.Insert(2, Question("Самая длинная река Европы?", "Волга", "Дунай", "Днепр", "Урал"));
    model.Insert(3, Question("Столица Казахстана?", "Астана", "Алматы", "Алматы", ""));
    model.Insert(4, Question("Сколько океанов на Земле?", "Пять", "Четыре", "Три", "Шесть"));
    const QString task = QDir(folder).filePath(QStringLiteral("география.txt"));
    model.Save(QFile::encodeName(task).toStdString());

    teacher::DesktopPrompts prompts;
    teacher::TeacherWindow window;
    // The program's own pages; the results page looks at an empty share of its own.
    QDir(dir.path()).mkpath(QStringLiteral("сеть/7а"));
    teacher::EditorPage* editor =
        teacher::AddPages(window, prompts, dir.filePath(QStringLiteral("сеть")));
    // At the size the window opens with on the school's smallest screen (1024 × 768).
    window.show();
    editor->OpenTask(task);
    editor->SelectQuestion(1);
    QEventLoop wait;
    QTimer::singleShot(1500, &wait, &QEventLoop::quit);
    wait.exec();
    // The whole screen, the window manager's frame and title included.
    if (!QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(argv[1]),
                                                              "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
