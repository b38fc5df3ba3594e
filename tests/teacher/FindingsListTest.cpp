// The editor's list of findings, offscreen: every finding is there whole at any width (its lines
// are the text, each fits its row and the row has room for all of them, as the style itself
// measures them), and choosing one by the mouse or the keyboard says which question and line.
#include <QApplication>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTextLayout>

#include <vector>

#include "layout/Fonts.h"
#include "teacher/FindingsList.h"

namespace {

using teacher::FindingsList;

// How many lines the style's own layout makes of `text` in `room` pixels.
int LinesOfLayout(const QString& text, const QFont& font, int room) {
    QTextLayout layout(text, font);
    QTextOption option;
    // Breaks fall only between words, so an unbroken run wider than `room` still counts as one
    // line; an empty text counts as one too.
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    int lines = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before the next createLine(), or the line would swallow the rest
        // of the text and the count would stop at 1.
        line.setLineWidth(room);
        ++lines;
    }
    layout.endLayout();
    return lines;
}

}  // namespace

// QtTest runs each private slot as a test; both build their own list, so neither leans on what the
// other left behind.
class FindingsListTest : public QObject {
    Q_OBJECT

  private slots:
    void EveryFindingIsThereWholeAtAnyWidth() {
        // Chosen to strain the wrapping: a path with no spaces to break at, kerned pairs and mixed
        // scripts, runs of several spaces that must survive, a text of one word and an empty one.
        const std::vector<QString> texts = {
            QStringLiteral("Вопрос 1 пуст: напишите вопрос и ответы."),
            QStringLiteral("Вопрос 12, правильный ответ: ответ пуст. Ученик увидит пустую "
                           "кнопку, а правильным будет считаться нажатие на неё."),
            QStringLiteral("Вопрос 7, рисунок: файл «/home/учитель/Задания/Очень_длинное_имя_"
                           "папки_без_пробелов_совсем/картинка_номер_один.bmp» не найден."),
            QStringLiteral("AVAVAVAV ToToToTo LTLTLT WAWAWA «ёлки» — “quotes” … ΑΒΓΔ "
                           "Wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"),
            QStringLiteral("Ответы вопроса 3 одинаковы:   «да»   и   «да»."),
            QStringLiteral("Короткая."),
            QString(),
        };
        FindingsList list;
        std::vector<FindingsList::Finding> findings;
        // Even rows are errors and odd ones warnings, so both kinds of icon are measured.
        for (std::size_t i = 0; i < texts.size(); ++i)
            findings.push_back({i % 2 == 0, texts[i], static_cast<int>(i) + 1, 0});
        list.SetFindings(findings);
        const int margin =
            list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1;
        // One list goes through all the widths, so breaks kept from the width before would show up
        // as failures.
        for (const int width : {160, 260, 420, 700}) {
            list.resize(width, 900);
            list.show();
            QVERIFY(QTest::qWaitForWindowExposed(&list));
            // Forces the layout now instead of at the view's own later time. The viewport is
            // measured only after this, as a scroll bar may change its width.
            list.doItemsLayout();
            QCoreApplication::processEvents();
            // The style puts a margin on both sides of the icon and of the text, hence four. With
            // a margin of 3, an icon of 16 and a viewport of 158, the text gets 158 - 12 - 16 =
            // 130.
            const int room = list.viewport()->width() - 4 * margin - list.iconSize().width();
            for (int row = 0; row < list.Count(); ++row) {
                const QString& text = texts[static_cast<std::size_t>(row)];
                const QStringList lines = list.LinesOf(row);
                const QString where = QStringLiteral("width %1, row %2").arg(width).arg(row);
                // Joined with nothing between, so the spaces at a break must stay in the lines and
                // no character may be lost or added.
                QCOMPARE(lines.join(QString()), text);
                for (const QString& line : lines) {
                    QVERIFY2(LinesOfLayout(line, list.font(), room) == 1,
                             qPrintable(where + ": " + line));
                }
                // The row holds as many lines as the style lays out of what it draws.
                QStyleOptionViewItem option;
                option.initFrom(&list);
                option.features = QStyleOptionViewItem::WrapText |
                                  QStyleOptionViewItem::HasDisplay |
                                  QStyleOptionViewItem::HasDecoration;
                option.decorationSize = list.iconSize();
                option.decorationPosition = QStyleOptionViewItem::Left;
                option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
                // The width governs the wrapping; the height is far more than a row needs, so it
                // sets no limit.
                option.rect = QRect(0, 0, list.viewport()->width(), 10000);
                // The separator keeps the list's breaks within one layout. Were a line too wide,
                // the style would break it again and `needed` would grow past the row.
                option.text = lines.join(QChar(QChar::LineSeparator));
                option.icon = list.model()->index(row, 0).data(Qt::DecorationRole).value<QIcon>();
                const int needed =
                    list.style()
                        ->sizeFromContents(QStyle::CT_ItemViewItem, &option, {}, &list)
                        .height();
                const int height = list.visualRect(list.model()->index(row, 0)).height();
                // If 40 is needed, 40 to 42 pass: 39 would cut the text, 43 would leave a gap.
                QVERIFY2(height >= needed && height <= needed + 2,
                         qPrintable(where + QStringLiteral(": %1 for %2").arg(height).arg(needed)));
                // Lines no shorter than they must be: the next word would not have fitted (in a
                // little less room: the quick measure leaves kerning out).
                for (int l = 0; l + 1 < lines.size(); ++l) {
                    const QString next = lines[l + 1].section(u' ', 0, 0);
                    // No trailing space means the break fell inside a long word, and an empty
                    // `next` means the following line starts with a space; neither has a whole
                    // word to try.
                    if (!lines[l].endsWith(u' ') || next.isEmpty())
                        continue;
                    // The product is cut to a whole number: a room of 123 becomes 98.
                    QVERIFY2(LinesOfLayout(lines[l] + next, list.font(), room * 0.8) > 1,
                             qPrintable(where + ": " + lines[l] + " | " + next));
                }
                // The tooltip carries the text as given, without the breaks put in for drawing.
                QCOMPARE(list.model()->index(row, 0).data(Qt::ToolTipRole).toString(), text);
            }
        }
        list.Clear();
        QCOMPARE(list.Count(), 0);
    }

    void AChosenFindingSaysItsQuestionAndLine() {
        FindingsList list;
        list.SetFindings({{true, QStringLiteral("первая"), 0, 0},
                          {false, QStringLiteral("вторая"), 3, 14},
                          {true, QStringLiteral("третья"), 5, 27}});
        list.resize(300, 200);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // Starts once the list is filled and shown, so it counts only what the click and the keys
        // cause.
        QSignalSpy chosen(&list, &FindingsList::FindingChosen);
        // visualRect() is in viewport coordinates, so the click goes to the viewport and not to
        // the list.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                          list.visualRect(list.model()->index(1, 0)).center());
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.at(0).at(0).toInt(), 3);
        QCOMPARE(chosen.at(0).at(1).toLongLong(), 14);
        // The keyboard: down to the next row, Enter.
        list.setFocus();
        // The click left row 1 current, so Down lands on row 2. Moving alone must not choose: the
        // count below would then be 3, not 2.
        QTest::keyClick(&list, Qt::Key_Down);
        QCOMPARE(list.currentIndex().row(), 2);
        QTest::keyClick(&list, Qt::Key_Return);
        QCOMPARE(chosen.size(), 2);
        QCOMPARE(chosen.at(1).at(0).toInt(), 5);
        QCOMPARE(chosen.at(1).at(1).toLongLong(), 27);
        // Its icon: an error's or a warning's.
        QCOMPARE(
            list.model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>().pixmap(16).toImage(),
            list.style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(16).toImage());
        // Icons have no equality of their own, so they are compared as images drawn at the same
        // size.
        QCOMPARE(
            list.model()->index(1, 0).data(Qt::DecorationRole).value<QIcon>().pixmap(16).toImage(),
            list.style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16).toImage());
        QCOMPARE(list.model()->index(1, 0).data().toString(), QStringLiteral("вторая"));
    }
};

int main(int argc, char** argv) {
    // Must come before the application is constructed, which is when Qt picks its platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Needs the application to exist, and has to precede the tests, which measure text.
    layout::SubstituteFonts();
    FindingsListTest tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "FindingsListTest.moc"
