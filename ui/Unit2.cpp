/*
 * Collects two texts from the pupil and hands them to the main window's engine in one step. The
 * button, Enter in the name box and a close request all lead to Button1Click. Separately,
 * showEvent and event call FitFrame, which corrects the window's size as its frame becomes known.
 */
#include "ui/Unit2.h"

#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include "layout/Fonts.h"
#include "layout/Layout.h"
#include "ui/Shell.h"
#include "ui/Unit1.h"
#include "ui/WindowHints.h"

namespace ui {

QStringList PupilClassList() {
    return {QStringLiteral("7кл"), QStringLiteral("8кл"), QStringLiteral("9кл"),
            QStringLiteral("10кл"), QStringLiteral("11кл")};
}

namespace {

constexpr char16_t kEnter = u'\r';

}  // namespace

TForm2::TForm2(TForm1& mainWindow, Shell& shell)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowContextHelpButtonHint),
      mainWindow_(mainWindow),
      shell_(shell) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Данные об ученике"));
    setFont(layout::ProgramFont(layout::kWindowFont));
    // For a top-level window move counts the frame and resize does not, so this size is too large
    // by the frame until FitFrame takes it off.
    resize(layout::kForm2Frame.size());
    move(layout::kForm2Frame.topLeft());

    Label1 = new QLabel(QStringLiteral("Введите ваше имя"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(layout::kForm2Label1);
    Label2 = new QLabel(QStringLiteral("Класс"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(layout::kForm2Label2);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(layout::kEdit1);
    Edit1->installEventFilter(this);
    connect(Edit1, &QLineEdit::textChanged, this,
            [this] { RunHandler(shell_, [&] { Edit1Change(); }); });

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setGeometry(layout::kComboBox1);
    // A class outside the list can be typed; NoInsert keeps such text from becoming a list entry
    // on Enter.
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->addItems(PupilClassList());
    ComboBox1->setCurrentIndex(0);

    Button1 = new QPushButton(QStringLiteral("Далее>>"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(layout::kForm2Button1);
    // Neither the default nor the cancel button: Enter in the class box does nothing.
    Button1->setAutoDefault(false);
    Button1->setDefault(false);
    connect(Button1, &QPushButton::clicked, this,
            [this] { RunHandler(shell_, [&] { Button1Click(); }); });

    // A screen reader takes the name of each field from its caption.
    Label1->setBuddy(Edit1);
    Label2->setBuddy(ComboBox1);

    setTabOrder(Edit1, ComboBox1);
    setTabOrder(ComboBox1, Button1);
}

// The button is disabled at each showing, even when the box still holds a name; Enter there works
// regardless.
void TForm2::FormShow() {
    Button1->setEnabled(false);
}

// Any change counts, even one that empties the box.
void TForm2::Edit1Change() {
    Button1->setEnabled(true);
}

void TForm2::Button1Click() {
    engine::Engine& engine = mainWindow_.TestEngine();
    engine.SetStudentName(QFile::encodeName(Edit1->text()).toStdString());
    engine.SetStudentClass(QFile::encodeName(ComboBox1->currentText()).toStdString());
    mainWindow_.setEnabled(true);
    hide();
}

void TForm2::Edit1KeyPress(QChar key) {
    if (key == kEnter)
        Button1Click();
}

// QDialog::reject is not called, as Button1Click does the hiding.
void TForm2::reject() {
    RunHandler(shell_, [&] { Button1Click(); });
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Edit1 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                           key->text() == QChar(kEnter);
        // Returning true ends the key here, so the dialog's own handling of Enter never sees it.
        if (enter) {
            RunHandler(shell_, [&] { Edit1KeyPress(kEnter); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TForm2::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous event, such as restoring a minimised window, must not disable the button in
    // the middle of an entry.
    if (!event->spontaneous()) {
        RunHandler(shell_, [&] { FormShow(); });
        // At each showing the name box has the focus, whatever closed the dialog last time.
        Edit1->setFocus(Qt::ActiveWindowFocusReason);
        // Qt sends this event before it maps the window, in time for the hint.
        AskForTitleBarOnly(*this);
        FitFrame();
    }
}

bool TForm2::event(QEvent* event) {
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::Move && isVisible())
        FitFrame();
    return handled;
}

void TForm2::FitFrame() {
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    // With a frame from x = 100 to 499 and a client area from 104 to 495, both side margins are 4,
    // so an outer width of 400 leaves 392.
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                           frame.right() - client.right(), frame.bottom() - client.bottom());
    // Ordinary moves end here. The margins are stored before resize, so a move event it causes
    // finds them equal and does not resize again.
    if (margins == fittedMargins_)
        return;
    fittedMargins_ = margins;
    const QSize outer = layout::kForm2Frame.size();
    resize(outer.width() - margins.left() - margins.right(),
           outer.height() - margins.top() - margins.bottom());
}

}  // namespace ui
