#include "teaching/fit/Fit.h"

#include <QFontMetrics>
#include <QString>
#include <QTextLayout>
#include <QTextOption>

#include <cmath>

#include "pictures/PictureLoader.h"
#include "platform/errors.h"
#include "ui/Fonts.h"
#include "ui/Layout.h"

namespace teaching::fit {

namespace {

// How many characters of hidden text a message quotes.
constexpr int kHiddenCharacters = 40;

// The program's font; the family's stand-in is set up before the first font is made.
QFont WindowFont(int pixelHeight, bool bold = false) {
    ui::SubstituteFonts();
    return ui::ProgramFont(pixelHeight, bold);
}

int AnswerRoom() {
    return ui::layout::kSpeedButtons[0].width() - 2 * kAnswerBevel;
}

}  // namespace

PictureProbe::Result WindowPictures::Load(const std::string& path) const {
    Result result;
    try {
        const QImage picture = pictures::LoadPicture(path);
        result.loaded = true;
        result.width = picture.width();
        result.height = picture.height();
    } catch (const platform::Error& error) {
        result.error = ErrorBoxText(error.what());
    }
    return result;
}

int WindowPictures::AreaWidth() const {
    return ui::layout::kImage2.width();
}

int WindowPictures::AreaHeight() const {
    return ui::layout::kImage2.height();
}

WindowFonts::WindowFonts()
    : answerFont_(WindowFont(ui::layout::kAnswerFont, true)),
      questionFont_(WindowFont(ui::layout::kMemo1Font)) {}

TextMeasure::AnswerFit WindowFonts::Answer(std::string_view text) const {
    const QString caption = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const QFontMetrics metrics(answerFont_);
    AnswerFit fit;
    fit.width = metrics.size(Qt::TextSingleLine | Qt::TextShowMnemonic, caption).width();
    fit.room = AnswerRoom();
    if (fit.width <= fit.room)
        return fit;
    // The caption is centred and cut at both edges: what lies in the middle stays in sight.
    const QString shown = QString::fromStdString(ShownCaption(text));
    QTextLayout layout(shown, answerFont_);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setNumColumns(static_cast<int>(shown.size()));
    layout.endLayout();
    if (!line.isValid())
        return fit;
    const double left = (line.naturalTextWidth() - fit.room) / 2.0;
    const double right = left + fit.room;
    int first = 0;
    while (first < shown.size() && line.cursorToX(first) < left)
        first = layout.nextCursorPosition(first);
    int last = first;
    while (last < shown.size()) {
        const int next = layout.nextCursorPosition(last);
        if (line.cursorToX(next) > right)
            break;
        last = next;
    }
    fit.visible = shown.mid(first, last - first).toStdString();
    return fit;
}

TextMeasure::QuestionFit WindowFonts::Question(std::string_view text) const {
    // The box's text area: the box less its frame, then the document's margin on every side.
    const int width = ui::layout::kMemo1.width() - 2 * kQuestionFrame - 2 * kQuestionMargin;
    const int bottom = ui::layout::kMemo1.height() - 2 * kQuestionFrame - kQuestionMargin;
    const QString all = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QuestionFit fit;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    double y = 0;
    // Each line break of the text starts a paragraph of its own, as in the box.
    for (const QString& paragraph : all.split(u'\n')) {
        QTextLayout layout(paragraph, questionFont_);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLeadingIncluded(true);
            line.setLineWidth(width);
            y += line.height();
            ++fit.lines;
            if (kQuestionMargin + y <= bottom) {
                ++fit.visibleLines;
            } else if (fit.hidden.empty()) {
                fit.hidden = paragraph.mid(line.textStart(), kHiddenCharacters).toStdString();
            }
        }
        layout.endLayout();
    }
    return fit;
}

CheckReport CheckTaskFileFully(const std::string& path, std::string pictureFolder) {
    const WindowPictures pictures;
    const WindowFonts fonts;
    CheckOptions options;
    options.pictureFolder = std::move(pictureFolder);
    options.pictures = &pictures;
    options.measure = &fonts;
    return CheckTaskFile(path, options);
}

}  // namespace teaching::fit
