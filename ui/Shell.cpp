/*
 * Builds the program's modal boxes and shows an error that has ended a handler. ReportError lets
 * go of the mouse, converts the text through ErrorBoxText and passes it to the shell; DesktopShell
 * builds the box, runs it and destroys it when it closes. Building is separate from showing, so a
 * box can be had without blocking in exec.
 */
#include "ui/Shell.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace ui {

void DesktopShell::ErrorBox(const QString& text) {
    // The temporary owner lives to the end of the statement, so the box is deleted only after exec
    // has returned.
    MakeErrorBox(text)->exec();
}

void DesktopShell::NoticeBox(const QString& text) {
    MakeNoticeDialog(text)->exec();
}

void DesktopShell::RequestEnd() {
    QCoreApplication::exit(0);
}

std::unique_ptr<QMessageBox> MakeErrorBox(const QString& text) {
    auto box =
        std::make_unique<QMessageBox>(QMessageBox::Critical, QString(), text, QMessageBox::Ok);
    box->setObjectName(QStringLiteral("ErrorBox"));
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::ApplicationModal);
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    ok->setText(QStringLiteral("OK"));
    ok->setIcon(QIcon());
    return box;
}

std::unique_ptr<QDialog> MakeNoticeDialog(const QString& text) {
    // CustomizeWindowHint drops the default decorations, leaving the title bar and the close
    // button named here.
    auto dialog =
        std::make_unique<QDialog>(nullptr, Qt::Dialog | Qt::CustomizeWindowHint |
                                               Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dialog->setObjectName(QStringLiteral("NoticeDialog"));
    dialog->setWindowTitle(QString());
    dialog->setWindowModality(Qt::ApplicationModal);

    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 800, 600);

    // The text wraps at half the screen's width and not before.
    auto* label = new QLabel(text, dialog.get());
    label->setObjectName(QStringLiteral("NoticeText"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // Measures the wrapped text in a box of practically unlimited height: on a screen 1920 wide,
    // lines break at 960. The label takes the measured size, so a short text gives a narrow
    // notice.
    const QRect textBox = QFontMetrics(label->font())
                              .boundingRect(QRect(0, 0, area.width() / 2, 1 << 20),
                                            Qt::AlignLeft | Qt::TextWordWrap, text);
    label->setFixedSize(textBox.size());

    auto* ok = new QPushButton(QStringLiteral("OK"), dialog.get());
    ok->setObjectName(QStringLiteral("NoticeOk"));
    ok->setDefault(true);  // Enter; Esc and the close box reject the dialog
    QObject::connect(ok, &QPushButton::clicked, dialog.get(), &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addStretch();
    auto* column = new QVBoxLayout(dialog.get());
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->addWidget(label);
    column->addLayout(buttons);

    // The size must be settled first, as centring subtracts half of it.
    dialog->adjustSize();
    dialog->move(area.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
    return dialog;
}

void ReportError(Shell& shell, const std::string& text) {
    // A widget that holds the mouse grab receives the mouse events, so clicks would not reach the
    // box's button.
    if (QWidget* holder = QWidget::mouseGrabber())
        holder->releaseMouse();
    shell.ErrorBox(QString::fromStdString(ErrorBoxText(text)));
}

}  // namespace ui
