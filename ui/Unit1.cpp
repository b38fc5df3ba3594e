/*
 * Builds the main window and joins it to the test engine in both directions. Menu actions and
 * buttons go through Route to a handler, which runs inside RunHandler and in most cases makes a
 * single engine or shell call. The engine holds this window as its view and drives it through the
 * methods at the end, which fill, colour, show and hide the controls. BuildControls creates those
 * controls once, in the constructor. The answer buttons are reached by name, through the list that
 * Own fills, so their names are part of the logic.
 */
#include "ui/Unit1.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCloseEvent>
#include <QCompleter>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>

#include <cmath>
#include <utility>

#include "layout/Fonts.h"
#include "layout/Layout.h"
#include "pictures/PictureLoader.h"
#include "platform/Paths.h"
#include "ui/PictureBox.h"
#include "ui/Shell.h"
#include "ui/SpeedButton.h"
#include "ui/Unit2.h"

namespace ui {

namespace {

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// Paths leave as bytes in the file system's encoding, while Text reads UTF-8 for display, so the
// two conversions are not interchangeable.
std::string NativePath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// Folds only A to Z, so S (0x53) equals s (0x73), while letters outside ASCII must match exactly.
bool SameNameIgnoringAsciiCase(QStringView a, QStringView b) {
    if (a.size() != b.size())
        return false;
    const auto fold = [](char16_t c) -> char16_t { return c >= u'A' && c <= u'Z' ? c + 32 : c; };
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (fold(a[i].unicode()) != fold(b[i].unicode()))
            return false;
    }
    return true;
}

// Works on a copy of the widget's palette, so its other colour roles stay as they are; Memo1
// relies on this when it sets two roles in turn.
void SetTextColor(QWidget* widget, QPalette::ColorRole role, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(role, color);
    widget->setPalette(palette);
}

// A label that takes the window's background, shows its text as plain text and sizes itself
// to it whenever its caption changes (SetCaption). Until its first caption it has no size, which
// shows the same nothing and spares the start-up the label's font.
QLabel* MakeLabel(QWidget* parent, QPoint position, const QFont& font) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setGeometry(QRect(position, QSize(0, 0)));
    return label;
}

void SetCaption(QLabel* label, const QString& text) {
    label->setText(text);
    label->adjustSize();
}

}  // namespace

// Gives the left edge that puts a width around a centre. In the default rounding mode lrint takes
// halves to the even number: around 400, a width of 101 gives 400 - 50 = 350 and 103 gives 400 -
// 52 = 348.
int CentredLeft(int width, int centre) {
    return centre - static_cast<int>(std::lrint(width / 2.0));
}

// The engine receives this window as its view before the controls exist, so its constructor must
// not call the view methods.
TForm1::TForm1(Shell& shell, engine::Settings settings, engine::Dependencies deps)
    : shell_(shell), engine_(*this, std::move(settings), std::move(deps)) {
    // The network root of the teacher's computer.
    const engine::Settings& share = engine_.GetSettings();
    // Joined with one slash, so /mnt and pc would give /mnt/pc. OpenDialog1 starts in this folder
    // when it first builds the dialog.
    openDialogFolder_ =
        QFile::decodeName(QByteArray::fromStdString(share.networkRoot + "/" + share.resultsHost));
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString());
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFont(layout::ProgramFont(layout::kWindowFont));
    BuildMenu();
    BuildControls();
}

TForm1::~TForm1() = default;

// Names the component and lists it for FindComponent, then hands it back so that creating and
// listing fit one expression. Only the pointer is listed; deletion stays with the Qt parent.
template <class Component>
Component* TForm1::Own(Component* component, const char* name) {
    component->setObjectName(QString::fromLatin1(name));
    components_.push_back(component);
    return component;
}

// The lambda takes no parameters, so a signal's arguments, such as checked, are dropped. With this
// window as the context object, Qt cuts the connection when the window is destroyed.
template <class Sender, class Signal>
void TForm1::Route(Sender* sender, Signal signal, void (TForm1::*handler)()) {
    connect(sender, signal, this,
            [this, handler] { RunHandler(shell_, [&] { (this->*handler)(); }); });
}

void TForm1::BuildMenu() {
    QMenuBar* mainMenu = Own(menuBar(), "MainMenu1");
    N1 = Own(mainMenu->addMenu(QStringLiteral("Тестирование")), "N1");
    N2 = Own(N1->addAction(QStringLiteral("Начать")), "N2");
    N3 = Own(N1->addAction(QStringLiteral("Выход")), "N3");
    Route(N2, &QAction::triggered, &TForm1::N2Click);
    Route(N3, &QAction::triggered, &TForm1::N3Click);
}

void TForm1::BuildControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    SetTextColor(client, QPalette::Window, QColor::fromRgb(layout::kAqua));
    client->setAutoFillBackground(true);
    setCentralWidget(client);

    const QFont windowFont = layout::ProgramFont(layout::kWindowFont);
    const QFont headingFont = layout::ProgramFont(layout::kHeadingFont, true);

    // Comes before Button1, which takes its accessible name from this label's text.
    Label3 =
        Own(MakeLabel(client, layout::kLabel3, layout::ProgramFont(layout::kLabel3Font)), "Label3");
    SetCaption(Label3, QStringLiteral("Выбор задания"));

    Button1 = Own(new QPushButton(QStringLiteral("..."), client), "Button1");
    Button1->setGeometry(layout::kButton1);
    // "..." says nothing to a screen reader: it reads the heading's words instead.
    Button1->setAccessibleName(Label3->text());
    Route(Button1, &QPushButton::clicked, &TForm1::Button1Click);

    Label2 = Own(MakeLabel(client, layout::kLabel2, windowFont), "Label2");

    Memo1 = Own(new QPlainTextEdit(client), "Memo1");
    Memo1->setGeometry(layout::kMemo1);
    Memo1->setFont(layout::ProgramFont(layout::kMemo1Font));
    Memo1->setReadOnly(true);
    // Set after setReadOnly, which replaces the interaction flags and would undo this choice.
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setTabChangesFocus(true);
    Memo1->setAccessibleName(QStringLiteral("Вопрос"));
    SetTextColor(Memo1, QPalette::Text, QColor::fromRgb(layout::kRed));
    // The same aqua as the client area, so the question's background matches the window's.
    SetTextColor(Memo1, QPalette::Base, QColor::fromRgb(layout::kAqua));

    Label4 = Own(MakeLabel(client, layout::kLabel4, headingFont), "Label4");
    Label5 = Own(MakeLabel(client, layout::kLabel5, headingFont), "Label5");

    Button2 = Own(new QPushButton(QStringLiteral("Сохранить"), client), "Button2");
    Button2->setGeometry(layout::kButton2);
    Button2->hide();
    Route(Button2, &QPushButton::clicked, &TForm1::Button2Click);

    SpeedButton* answers[engine::kAnswerCount] = {};
    static constexpr const char* kAnswerNames[engine::kAnswerCount] = {
        "SpeedButton1", "SpeedButton2", "SpeedButton3", "SpeedButton4"};
    // Index i serves answer i + 1 in all three tables: name, handler and rectangle. The names must
    // end in that number, because AnswerButton composes them from it.
    static constexpr void (TForm1::*kAnswerHandlers[engine::kAnswerCount])() = {
        &TForm1::SpeedButton1Click, &TForm1::SpeedButton2Click, &TForm1::SpeedButton3Click,
        &TForm1::SpeedButton4Click};
    for (int i = 0; i < engine::kAnswerCount; ++i) {
        answers[i] = Own(new SpeedButton(client), kAnswerNames[i]);
        answers[i]->setGeometry(layout::kSpeedButtons[static_cast<std::size_t>(i)]);
        answers[i]->setFont(layout::ProgramFont(layout::kAnswerFont, true));
        SetTextColor(answers[i], QPalette::ButtonText, QColor::fromRgb(layout::kMaroon));
        answers[i]->hide();
        Route(answers[i], &QAbstractButton::clicked, kAnswerHandlers[i]);
    }

    Image2 = Own(new PictureBox(client), "Image2");
    Image2->setGeometry(layout::kImage2);
    Image2->setAccessibleName(QStringLiteral("Рисунок"));

    // Created after the picture area, so that it lies over it whenever it is shown.
    Memo2 = Own(new QPlainTextEdit(client), "Memo2");
    Memo2->setGeometry(layout::kMemo2);
    Memo2->setReadOnly(true);
    Memo2->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Memo2->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo2->setTabChangesFocus(true);
    Memo2->setAccessibleName(QStringLiteral("Список ошибок"));
    Memo2->hide();

    Label6 =
        Own(MakeLabel(client, layout::kLabel6, layout::ProgramFont(layout::kResultFont)), "Label6");
    Label1 =
        Own(MakeLabel(client, layout::kLabel1, layout::ProgramFont(layout::kResultFont)), "Label1");

    // Tab goes from the question to Button1, then Memo2 and Button2, passing over those that are
    // hidden. The answer buttons are left out because they take no focus.
    setTabOrder(Memo1, Button1);
    setTabOrder(Button1, Memo2);
    setTabOrder(Memo2, Button2);
    Memo1->setFocus();
}

// Covers the primary screen by geometry, without the full-screen window state; when Qt reports no
// screen, the window is shown at its default size.
void TForm1::ShowFillingScreen() {
    if (QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(screen->geometry());
    show();
}

// Searches in order of creation and returns the first match, or null. Objects that did not go
// through Own, such as the client area and the file dialog, are not found.
QObject* TForm1::FindComponent(const QString& name) const {
    for (QObject* component : components_) {
        if (SameNameIgnoringAsciiCase(component->objectName(), name))
            return component;
    }
    return nullptr;
}

// n counts from 1. For 2 the name is speedButton2, which finds SpeedButton2 because the search
// ignores ASCII case. A number without a button gives null, which callers check for.
QAbstractButton* TForm1::AnswerButton(int n) const {
    return qobject_cast<QAbstractButton*>(
        FindComponent(QStringLiteral("speedButton") + QString::number(n)));
}

// Built at first use with the filter and folder known by then. It is kept as a child of the
// window, so later openings use the same dialog and the starting folder is not set again.
QFileDialog& TForm1::OpenDialog1() {
    if (openDialog1_ == nullptr) {
        openDialog1_ = new QFileDialog(this);
        openDialog1_->setObjectName(QStringLiteral("OpenDialog1"));
        openDialog1_->setOption(QFileDialog::DontUseNativeDialog);
        openDialog1_->setAcceptMode(QFileDialog::AcceptOpen);
        // A typed name is taken even when no such file exists.
        openDialog1_->setFileMode(QFileDialog::AnyFile);
        openDialog1_->setNameFilter(openDialogFilter_);
        openDialog1_->setDirectory(openDialogFolder_);
    }
    return *openDialog1_;
}

// Handlers.

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Spontaneous shows come from the window system, as when a minimised window is restored; they
    // must not run FormShow again.
    if (!event->spontaneous())
        RunHandler(shell_, [&] { FormShow(); });
}

void TForm1::closeEvent(QCloseEvent* event) {
    // The window stays on the screen until the program ends.
    event->ignore();
    RunHandler(shell_, [&] {
        FormClose();
        // This is the main window: its closing ends the program.
        shell_.RequestEnd();
    });
}

void TForm1::FormShow() {
    // The one filter matches *.txt without regard to case.
    openDialogFilter_ = QStringLiteral("Text files (*.txt)");
    // A dialog that already exists holds its own copy of the filter; one built later reads the
    // field in OpenDialog1.
    if (openDialog1_ != nullptr)
        openDialog1_->setNameFilter(openDialogFilter_);
}

void TForm1::Button1Click() {
    QFileDialog& dialog = OpenDialog1();
    const int answer = dialog.exec();
    // Enter in the name box can leave its completion list open after the dialog has closed,
    // where it would take the pupil's next click. Without a prefix the list is not brought
    // back either when the folder's listing arrives later.
    for (auto* completer : dialog.findChildren<QCompleter*>()) {
        completer->setCompletionPrefix(QString());
        completer->popup()->hide();
    }
    // Cancelling leaves the shown path, the current folder and the engine's path as they were.
    if (answer != QDialog::Accepted)
        return;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return;
    const QString path = chosen.first();
    // The pictures of questions 2 and on are looked up from the task file's folder. A typed
    // name in a folder that is missing or cannot be entered is taken all the same ("Начать"
    // then says the file is wrong); the current folder then stays where it was.
    platform::TrySetCurrentFolder(NativePath(QFileInfo(path).absolutePath()));
    SetCaption(Label2, path);
    engine_.SetTaskFilePath(NativePath(path));
}

void TForm1::N2Click() {
    engine_.StartTest();
}

void TForm1::SpeedButton1Click() {
    engine_.AnswerQuestion(1);
}

void TForm1::SpeedButton2Click() {
    engine_.AnswerQuestion(2);
}

void TForm1::SpeedButton3Click() {
    engine_.AnswerQuestion(3);
}

void TForm1::SpeedButton4Click() {
    engine_.AnswerQuestion(4);
}

void TForm1::Button2Click() {
    engine_.SaveResult();
}

// Ends the loop without a close event, so FormClose does not run on this way out.
void TForm1::N3Click() {
    shell_.RequestEnd();
}

void TForm1::FormClose() {
    engine_.ReleaseTask();
}

// TestView.

void TForm1::ShowQuestionText(const std::string& text) {
    Memo1->clear();
    Memo1->setPlainText(Text(text));
}

void TForm1::ShowAnswer(int n, const std::string& text) {
    if (QAbstractButton* button = AnswerButton(n))
        button->setText(Text(text));
}

void TForm1::ShowAnswerButtons() {
    for (int n = 1; n <= engine::kAnswerCount; ++n) {
        if (QAbstractButton* button = AnswerButton(n))
            button->show();
    }
}

// The box is shown before the file is loaded, so an error from LoadPicture leaves it visible with
// its earlier picture and heading.
void TForm1::ShowPicture(const engine::PictureFile& picture) {
    Image2->show();
    Image2->SetPicture(pictures::LoadPicture(picture.path, picture.name));
    SetCaption(Label5, QStringLiteral("Рисунок"));
}

// Only the box and its heading text go; the image stays in Image2 until ClearPicture or the next
// ShowPicture replaces it.
void TForm1::HidePicture() {
    Image2->hide();
    SetCaption(Label5, QString());
}

// Sets a null image, which paintEvent skips, and leaves the box's visibility and heading alone.
void TForm1::ClearPicture() {
    Image2->SetPicture(QImage());
}

// Enables the save button while hiding it, which undoes DisableSaveButton, so that the next
// ShowSaveButton brings up one that can be pressed. Label5 is not touched: its text belongs to
// ShowPicture, HidePicture and ShowErrorList.
void TForm1::ClearResult() {
    Button2->hide();
    Button2->setEnabled(true);
    SetCaption(Label6, QString());
    SetCaption(Label1, QString());
    Memo2->hide();
}

TForm2& TForm1::StudentDialog() {
    if (!studentDialog_)
        studentDialog_ = std::make_unique<TForm2>(*this, shell_);
    return *studentDialog_;
}

// Returns with the dialog open and does not wait for the data. The dialog is shown and activated
// before this window is disabled, so there is a usable window throughout.
void TForm1::AskStudentData() {
    TForm2& dialog = StudentDialog();
    // The dialog is a window of its own, not a child of this one, so that disabling this window
    // leaves it usable; it still stands over this window.
    if (QWindow* own = windowHandle()) {
        // Forces the native window into being; before the first show windowHandle() would
        // otherwise give null and the transient parent could not be set.
        dialog.winId();
        if (QWindow* dialogWindow = dialog.windowHandle())
            dialogWindow->setTransientParent(own);
    }
    dialog.show();
    dialog.activateWindow();
    setEnabled(false);
}

void TForm1::ShowAnswersHeading() {
    SetCaption(Label4, QStringLiteral("Варианты ответов"));
}

// Label1 holds the colour for both result lines. ShowStatistics copies it from there, so this call
// has to come first; a later one would recolour Label1 alone.
void TForm1::SetResultColor(engine::Rgb color) {
    SetTextColor(Label1, QPalette::WindowText, QColor(color.red, color.green, color.blue));
}

// The caption is set first, because its adjustSize gives the width that the centring needs. Only x
// changes; y stays as it was.
void TForm1::ShowResultLine(const std::string& text) {
    SetCaption(Label1, Text(text));
    Label1->move(CentredLeft(Label1->width(), layout::kResultCentre), Label1->y());
}

void TForm1::ShowStatistics(const std::string& text) {
    SetTextColor(Label6, QPalette::WindowText, Label1->palette().color(QPalette::WindowText));
    SetCaption(Label6, Text(text));
    Label6->move(CentredLeft(Label6->width(), layout::kResultCentre), Label6->y());
}

// An empty paragraph follows each text: two texts a and b give four paragraphs, a, blank, b,
// blank. An empty list leaves the memo shown with nothing in it. Label5 heads the picture area
// too, so its text changes with what lies there.
void TForm1::ShowErrorList(const std::vector<std::string>& texts) {
    Memo2->show();
    Memo2->clear();
    for (const std::string& text : texts) {
        Memo2->appendPlainText(Text(text));
        Memo2->appendPlainText(QString());
    }
    SetCaption(Label5, QStringLiteral("Список ошибок"));
}

void TForm1::ShowSaveButton() {
    Button2->show();
}

// The button stays on the screen but can no longer be pressed, until ClearResult enables it.
void TForm1::DisableSaveButton() {
    Button2->setEnabled(false);
}

// Blocks until the pupil closes the notice, so whatever the caller does next happens after it has
// been read or dismissed.
void TForm1::ShowNotice(const std::string& text) {
    shell_.NoticeBox(Text(text));
}

}  // namespace ui
