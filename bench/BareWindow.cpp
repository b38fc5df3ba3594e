// The yardstick of the program's start-up: a bare Qt window with as many controls of the same
// kinds as the program's two windows, shown the same way, with Qt's defaults for everything else
// (no font substitution, no translation, no icon). FirstFrameProbe.cpp is linked in.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

int main(int argc, char** argv) {
    QApplication app(argc, argv);

    QMainWindow window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    QMenu* menu = window.menuBar()->addMenu(QStringLiteral("Тестирование"));
    menu->addAction(QStringLiteral("Начать"));
    menu->addAction(QStringLiteral("Выход"));

    auto* client = new QWidget(&window);
    window.setCentralWidget(client);
    // Six labels, one with a caption; two push buttons, one hidden; four hidden answer buttons;
    // two text boxes, one hidden; the picture area.
    const char* const captions[6] = {"Выбор задания", "", "", "", "", ""};
    for (int i = 0; i < 6; ++i) {
        auto* label = new QLabel(QString::fromUtf8(captions[i]), client);
        label->move(100 + 10 * i, 16 + 80 * i);
        label->adjustSize();
    }
    (new QPushButton(QStringLiteral("..."), client))->setGeometry(184, 40, 17, 17);
    auto* save = new QPushButton(QStringLiteral("Сохранить"), client);
    save->setGeometry(688, 165, 75, 21);
    save->hide();
    for (int i = 0; i < 4; ++i) {
        auto* answer = new QPushButton(client);
        answer->setGeometry(8, 190 + 64 * i, 401, 28);
        answer->hide();
    }
    (new QPlainTextEdit(client))->setGeometry(15, 56, 780, 105);
    auto* errors = new QPlainTextEdit(client);
    errors->setGeometry(416, 192, 353, 217);
    errors->hide();
    (new QWidget(client))->setGeometry(416, 191, 353, 218);

    // The hidden dialog: a name box, a class box, two captions, a button.
    QDialog dialog;
    (new QLineEdit(&dialog))->setGeometry(16, 27, 145, 21);
    auto* classes = new QComboBox(&dialog);
    classes->setEditable(true);
    classes->addItems({QStringLiteral("7кл"), QStringLiteral("8кл"), QStringLiteral("9кл"),
                       QStringLiteral("10кл"), QStringLiteral("11кл")});
    classes->setGeometry(187, 27, 49, 21);
    (new QLabel(QStringLiteral("Введите ваше имя"), &dialog))->setGeometry(16, 11, 94, 13);
    (new QLabel(QStringLiteral("Класс"), &dialog))->setGeometry(192, 11, 31, 13);
    (new QPushButton(QStringLiteral("Далее>>"), &dialog))->setGeometry(255, 27, 75, 23);

    window.setGeometry(QGuiApplication::primaryScreen()->geometry());
    window.show();
    return QApplication::exec();
}
