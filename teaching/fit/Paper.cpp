/*
 * Builds the paper PDF as one HTML string, which a text document lays out and a PDF writer prints
 * into memory, and converts pictures in both directions. MakePaperCopy draws the answer orders
 * once, writes the questions and then the key from them, and records how many paragraphs each
 * question takes; KeepQuestionsWhole needs those counts to find the questions again in the
 * finished document. PupilPictureStore and WebPictures each wrap a folder class and change a
 * picture only when its reader could not show it as it is. LowerExtension decides for both which
 * way a picture goes.
 */
#include "teaching/fit/Paper.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QScreen>
#include <QString>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <cmath>
#include <exception>
#include <vector>

#include "layout/Layout.h"
#include "pictures/PictureKinds.h"
#include "pictures/PictureLoader.h"
#include "teaching/PictureNames.h"
#include "teaching/Variants.h"

namespace teaching::fit {

namespace {

// Task text is plain text: without the escaping, a question such as "a<b" would be read as markup
// and lose its end.
QString Html(const std::string& text) {
    return QString::fromStdString(text).toHtmlEscaped();
}

// The part after the last dot, with only A–Z lowered, so the bytes of UTF-8 letters stay
// untouched: "Photo.JPG" gives "jpg", a name without a dot gives an empty string.
std::string LowerExtension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    std::string out =
        dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
    for (char& ch : out) {
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    }
    return out;
}

// The document laid out in pages of the writer's printed area, as print() then prints it, with
// every question (its text, picture and answers) moved whole to the next page where a page
// break would cut it; a question taller than a page stays where it starts. `paragraphs` holds
// each question's count of paragraphs, which follow the name box and the instruction.
void KeepQuestionsWhole(QTextDocument& document, const QPdfWriter& writer,
                        const std::vector<int>& paragraphs) {
    // The document measures in the screen's dots; print() scales them to the writer's.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen 100 dots an inch are assumed.
    const qreal dpi = screen != nullptr ? qRound(screen->logicalDotsPerInchX()) : 100.0;
    const QRectF area = writer.pageLayout().paintRect(QPageLayout::Inch);
    // An explicit page size makes print() keep this pagination instead of laying out a copy of its
    // own, so the breaks set below hold on paper.
    document.setPageSize(QSizeF(area.width() * dpi, area.height() * dpi));
    const qreal page = document.pageSize().height();
    QTextBlock block = document.begin();
    // The title, the name box's cells and the instruction come first.
    while (block.isValid() && !block.text().startsWith(QStringLiteral("Обведите букву")))
        block = block.next();
    // Without the instruction there is no known first question, so the document keeps its ordinary
    // page breaks.
    if (!block.isValid())
        return;
    block = block.next();
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    // Goes from front to back because each forced break pushes down everything after it; a later
    // question can only be measured once the earlier ones have settled.
    for (const int count : paragraphs) {
        QTextBlock last = block;
        // Starts at 1 because `block` is itself the first paragraph: a count of 3 takes two steps.
        for (int i = 1; i < count && last.isValid(); ++i)
            last = last.next();
        if (!last.isValid())
            return;
        // The layout is made a part at a time: finished up to here before it is measured.
        (void)document.pageCount();
        const qreal top = layout->blockBoundingRect(block).top();
        const qreal bottom = layout->blockBoundingRect(last).bottom();
        // The 1 taken off keeps a question that ends exactly on the page's edge from counting as
        // cut. With pages 1000 high, 900 to 1000 lies on page 0 at both ends, while 900 to 1100
        // spans pages 0 and 1 and, being only 200 high, is moved.
        const bool cut = std::floor(top / page) != std::floor((bottom - 1) / page);
        if (cut && bottom - top < page) {
            QTextCursor cursor(block);
            QTextBlockFormat format;
            format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            // Merging adds the page break alone and leaves the paragraph's other formatting, such
            // as its top margin, in place.
            cursor.mergeBlockFormat(format);
        }
        block = last.next();
    }
    (void)document.pageCount();
}

}  // namespace

PaperCopy MakePaperCopy(const TaskModel& task, const std::string& title,
                        const std::string& taskFolder, const std::string& networkRoot,
                        std::uint64_t seed) {
    PaperCopy out;
    QTextDocument document;
    // The lettered answers and the key both read these orders; that is what makes them agree.
    const auto orders = DrawAnswerOrders(task.QuestionCount(), seed);
    QString html =
        QStringLiteral("<html><body style=\"font-family: 'Liberation Sans'; font-size: 11pt\">");
    html += QStringLiteral("<h2>") + Html(title) + QStringLiteral("</h2>");
    html += QStringLiteral(
        "<table border=\"1\" cellspacing=\"0\" cellpadding=\"8\" width=\"100%\"><tr>"
        "<td width=\"75%\">Фамилия, имя:<br>&nbsp;</td><td>Класс:<br>&nbsp;</td></tr></table>"
        "<p>Обведите букву правильного ответа в каждом вопросе.</p>");
    // Per question: its text, its picture when it has one, its answers: one paragraph each.
    std::vector<int> paragraphs(static_cast<std::size_t>(task.QuestionCount()), 2);
    // Questions are numbered from 1, while `orders` and `paragraphs` are indexed from 0, hence the
    // q - 1 below.
    for (std::int32_t q = 1; q <= task.QuestionCount(); ++q) {
        const TaskQuestion& question = task.Question(q);
        // The question's text is filled in last, so a "%1" typed in it is not taken for a
        // placeholder.
        html += QStringLiteral("<p style=\"margin-top: 14px\"><b>%1.</b> %2</p>")
                    .arg(q)
                    .arg(Html(question[TaskField::Question]));
        const std::string& name = question[TaskField::Picture];
        if (!name.empty()) {
            try {
                const QImage image =
                    pictures::LoadPicture(PicturePath(taskFolder, name, networkRoot), name);
                if (!image.isNull()) {
                    const QUrl url(QStringLiteral("picture:%1").arg(q));
                    // The picture is held in memory under the same address that the img tag names,
                    // "picture:3" for question 3, and the document looks it up there.
                    document.addResource(QTextDocument::ImageResource, url, image);
                    html += QStringLiteral("<p><img src=\"%1\" width=\"%2\" height=\"%3\"></p>")
                                .arg(url.toString())
                                .arg(image.width())
                                .arg(image.height());
                    // Raised only once the picture's paragraph is really written. A count that
                    // differs from the HTML would shift the bounds of every later question in
                    // KeepQuestionsWhole.
                    paragraphs[static_cast<std::size_t>(q - 1)] = 3;
                }
            } catch (const std::exception& error) {
                // The picture's name is the sixth line of a question, after its text and four
                // answers, so it lies 5 below the first.
                out.findings.push_back({Severity::Warning, q, TaskLineOf(q) + 5,
                                        "Вопрос " + std::to_string(q) + ", рисунок «" + name +
                                            "»: не загружается (" + ErrorBoxText(error.what()) +
                                            "); на бумаге вопрос без рисунка."});
            }
        }
        html += QStringLiteral("<p style=\"margin-left: 20px\">");
        // The answers are parted by line breaks, not paragraphs: together they must stay the one
        // paragraph counted above.
        for (int k = 0; k < 4; ++k) {
            // Each entry of an order is an index into the question's fields, where 1 is the right
            // answer.
            const int field = orders[static_cast<std::size_t>(q - 1)][static_cast<std::size_t>(k)];
            html += QString::fromUtf8(kPaperLetters[k]) + QStringLiteral(") ") +
                    Html(question.fields[static_cast<std::size_t>(field)]) +
                    (k < 3 ? QStringLiteral("<br>") : QString());
        }
        html += QStringLiteral("</p>");
    }
    // The key follows the last question, so the walk over the paragraph counts ends before it.
    html += QStringLiteral("<h2 style=\"page-break-before: always\">Ключ: ") + Html(title) +
            QStringLiteral(
                "</h2><p>Для учителя: правильная буква каждого вопроса.</p>"
                "<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\">"
                "<tr><th>Вопрос</th><th>Ответ</th></tr>");
    for (std::int32_t q = 1; q <= task.QuestionCount(); ++q) {
        const auto& order = orders[static_cast<std::size_t>(q - 1)];
        int letter = 0;
        // Finds the place at which the right answer, field 1, was printed: the order 2, 3, 4, 1
        // gives 3, the letter Г. The loop has no other end, so every order must contain a 1.
        while (order[static_cast<std::size_t>(letter)] != 1)
            ++letter;
        html += QStringLiteral("<tr><td align=\"center\">%1</td><td align=\"center\">%2</td></tr>")
                    .arg(q)
                    .arg(QString::fromUtf8(kPaperLetters[letter]));
    }
    html += QStringLiteral("</table></body></html>");
    document.setHtml(html);

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends the writer while its buffer still exists and before the bytes are
        // taken.
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        // Size and margins must be set before KeepQuestionsWhole, which reads the printed area
        // from the writer: 210 × 297 mm less these margins leaves 175 × 267 mm, about 661 × 1009
        // dots at 96 an inch.
        writer.setPageMargins(QMarginsF(20, 15, 15, 15), QPageLayout::Millimeter);
        writer.setTitle(QString::fromStdString(title));
        writer.setCreator(QStringLiteral("schooltest"));
        KeepQuestionsWhole(document, writer, paragraphs);
        document.print(&writer);
    }
    out.pdf.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return out;
}

// Tries the picture unchanged first and converts it only when the window could not load it or it
// is larger than the area. Throws PictureRefused when it is too big in bytes, which is checked
// before any decoding, or when Qt cannot read it.
std::string PupilPictureStore::Store(const EmbeddedPicture& picture) {
    if (picture.bytes.size() > kMaxEmbeddedPicture)
        throw PictureRefused("рисунок «" + picture.name + "» больше 8 МБ");
    const QSize area = layout::kImage2.size();
    const std::string extension = LowerExtension(picture.name);
    if (pictures::IsShownExtension(extension)) {
        try {
            const QImage shown = pictures::LoadPictureBytes(extension, picture.bytes);
            if (shown.width() <= area.width() && shown.height() <= area.height())
                return folder_.Store(picture);
        } catch (const std::exception&) {
            // Not what its name says: Qt may still read it below.
        }
    }
    QImage image;
    // No format is given, so Qt tells it from the contents and a wrong extension does no harm
    // here.
    if (!image.loadFromData(reinterpret_cast<const uchar*>(picture.bytes.data()),
                            static_cast<int>(picture.bytes.size()))) {
        throw PictureRefused("рисунок «" + picture.name + "» не читается как картинка");
    }
    // Only shrinks, never enlarges: in an area of 300 × 200, a picture of 600 × 200 would become
    // 300 × 100.
    if (image.width() > area.width() || image.height() > area.height())
        image = image.scaled(area, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    // RGB888 has no alpha channel, so the bitmap carries no transparency.
    image.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
    const std::size_t dot = picture.name.rfind('.');
    // The name has to match the new contents: "map.v2.png" becomes "map.v2.bmp", and "map" becomes
    // "map.bmp".
    EmbeddedPicture converted{
        (dot == std::string::npos ? picture.name : picture.name.substr(0, dot)) + ".bmp",
        std::string(bmp.constData(), static_cast<std::size_t>(bmp.size()))};
    return folder_.Store(converted);
}

std::optional<EmbeddedPicture> WebPictures::Read(std::string_view name, std::string& why) const {
    std::optional<EmbeddedPicture> picture = files_.Read(name, why);
    if (!picture)
        return picture;
    const std::string extension = LowerExtension(picture->name);
    if (pictures::KindOfExtension(extension) != pictures::PictureKind::Metafile)
        return picture;
    // A metafile that cannot be drawn, whether by exception, null image or failed save, ends the
    // same way for the caller: nothing returned and the reason in `why`.
    try {
        const QImage image = pictures::LoadPictureBytes(extension, picture->bytes);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (image.isNull() || !image.save(&buffer, "PNG")) {
            why = "метафайл не удалось нарисовать";
            return std::nullopt;
        }
        // Replaces the last three characters, so it relies on metafile extensions of three
        // letters: "PLAN.WMF" becomes "PLAN.png".
        picture->name = picture->name.substr(0, picture->name.size() - 3) + "png";
        picture->bytes.assign(png.constData(), static_cast<std::size_t>(png.size()));
        return picture;
    } catch (const std::exception& error) {
        why = ErrorBoxText(error.what());
        return std::nullopt;
    }
}

}  // namespace teaching::fit
