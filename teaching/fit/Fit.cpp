#include "teaching/fit/Fit.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QString>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

#include "layout/Fonts.h"
#include "layout/Layout.h"
#include "pictures/PictureLoader.h"
#include "platform/Errors.h"

namespace teaching::fit {

namespace {

// How many characters of hidden text a message quotes.
constexpr int kHiddenCharacters = 40;

// The program's font; the family's stand-in is set up before the first font is made.
QFont WindowFont(int pixelHeight, bool bold = false) {
    layout::SubstituteFonts();
    return layout::ProgramFont(pixelHeight, bold);
}

int AnswerRoom() {
    return layout::kSpeedButtons[0].width() - 2 * kAnswerBevel;
}

// The question box's text area: the box less its frame, then the document's margin on every
// side.
int QuestionWidth() {
    return layout::kMemo1.width() - 2 * kQuestionFrame - 2 * kQuestionMargin;
}

// How far a laid-out text may be wider than the sum of its characters' widths, each laid out
// alone. The layout uses the same advances and kerning in these fonts only brings letters
// closer: on the test's table of texts at the edge the sum is never below the layout, and a
// sum made 1 % smaller already is. The margin of 3 % and 2 pixels is kept for kerning pairs
// and rounding no table holds.
constexpr double kSumFactor = 1.03;
constexpr double kSumPixels = 2;

// Whether a character's width is taken from the cache: controls, combining marks, the soft
// hyphen and invisible format characters are left to the layout.
bool Cached(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xAD || (c >= 0x0300 && c < 0x0370) ||
        (c >= 0x0483 && c < 0x048A))
        return false;
    if (c < WindowFonts::kCachedBelow)
        return true;
    return c >= WindowFonts::kPunctuationFirst && c < WindowFonts::kPunctuationEnd &&
           !(c >= 0x2028 && c < 0x2030);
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
    return layout::kImage2.width();
}

int WindowPictures::AreaHeight() const {
    return layout::kImage2.height();
}

WindowFonts::WindowFonts()
    : answerFont_(WindowFont(layout::kAnswerFont, true)),
      questionFont_(WindowFont(layout::kMemo1Font)) {}

template <bool kWords>
std::optional<WindowFonts::Sum> WindowFonts::UpperWidth(std::string_view text, const QFont& font,
                                                        WidthCache& cache) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    // The sum makes no call, so that it stays in registers: a character not looked at yet is
    // laid out alone, once, and the sum starts again (as often as the cache gains a character).
    for (;;) {
        Sum sum;
        double word = 0;
        std::size_t i = 0;
        char32_t c = 0;
        std::size_t slot = 0;
        bool missing = false;
        while (i < n) {
            c = s[i];
            std::size_t len = 1;
            if (c >= 0x80) {
                // The text is well-formed UTF-8; what the cache holds is at most three bytes
                // long.
                if (c >= 0xC0 && c < 0xE0 && i + 1 < n) {
                    c = ((c & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
                    len = 2;
                } else if (c >= 0xE0 && c < 0xF0 && i + 2 < n) {
                    c = ((c & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
                    len = 3;
                } else {
                    return std::nullopt;
                }
            }
            slot = c;
            if (c >= kCachedBelow) {
                if (c < kPunctuationFirst || c >= kPunctuationEnd)
                    return std::nullopt;
                slot = kCachedBelow + (c - kPunctuationFirst);
            }
            // 0: not looked at yet; below 0: a character left to the layout.
            const float width = cache[slot];
            if (width <= 0) {
                if (width < 0)
                    return std::nullopt;
                missing = true;
                break;
            }
            sum.width += width;
            if constexpr (kWords) {
                if (c == U' ') {
                    sum.widestWord = std::max(sum.widestWord, word);
                    word = 0;
                } else {
                    word += width;
                }
            }
            i += len;
        }
        if (!missing) {
            sum.widestWord = std::max(sum.widestWord, word);
            sum.width = sum.width * kSumFactor + kSumPixels;
            sum.widestWord = sum.widestWord * kSumFactor + kSumPixels;
            return sum;
        }
        if (!Cached(c)) {
            cache[slot] = -1;
            return std::nullopt;
        }
        // Laid out alone; a character of no width is kept as a tiny one.
        const QChar character(static_cast<char16_t>(c));
        cache[slot] = std::max(
            0.001f, static_cast<float>(QFontMetricsF(font).horizontalAdvance(QString(character))));
    }
}

bool WindowFonts::AnswerSurelyFits(std::string_view text) const {
    // "&" changes what the button shows: the layout tells.
    if (text.find('&') != std::string_view::npos)
        return false;
    const std::optional<Sum> sum = UpperWidth<false>(text, answerFont_, answerWidths_);
    return sum && sum->width <= AnswerRoom();
}

bool WindowFonts::QuestionSurelyFits(std::string_view text) const {
    // The box's lines all have one height: as many short lines as it takes to fill it, once.
    if (questionLines_ == 0)
        questionLines_ =
            Question("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16").visibleLines;
    const double width = QuestionWidth();
    const double space = UpperWidth<false>(" ", questionFont_, questionWidths_)->width;
    int lines = 0;
    // Each line break starts a paragraph. A paragraph wrapped at word boundaries fills every
    // line but its last to more than the width less a space and its widest word (else that
    // word would have come up), which bounds its lines from its width.
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::optional<Sum> sum =
            UpperWidth<true>(text.substr(start, end - start), questionFont_, questionWidths_);
        if (!sum)
            return false;
        if (sum->width <= width) {
            ++lines;
        } else {
            const double filled = width - space - sum->widestWord;
            // A word that wide may be broken anywhere: the layout tells.
            if (filled < width / 2)
                return false;
            lines += 1 + static_cast<int>(std::ceil(sum->width / filled));
        }
        if (lines > questionLines_)
            return false;
        if (end == text.size())
            break;
        start = end + 1;
    }
    return true;
}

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
    const int width = QuestionWidth();
    const int bottom = layout::kMemo1.height() - 2 * kQuestionFrame - kQuestionMargin;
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

CheckReport CheckTaskFileFully(const std::string& path, std::string networkRoot) {
    const WindowPictures pictures;
    const WindowFonts fonts;
    CheckOptions options;
    options.networkRoot = std::move(networkRoot);
    options.pictures = &pictures;
    options.measure = &fonts;
    return CheckTaskFile(path, options);
}

}  // namespace teaching::fit
