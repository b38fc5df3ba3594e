// The check's Qt Gui layer: pictures loaded by the picture library exactly as the pupil's window
// loads them, and texts measured in the window's own fonts and sizes. Both need a
// QGuiApplication (the fonts, and the text of metafiles); no widget is used.
#pragma once

#include <QFont>

#include <array>
#include <optional>
#include <string_view>

#include "teaching/Check.h"

namespace teaching::fit {

// What the pupil's window's controls leave for text, beyond the sizes in layout/Layout.h: the
// answer buttons' caption box is the button less a one-pixel bevel on every side, and the question
// box has a one-pixel frame and a document margin of four pixels. The window's tests hold the real
// controls to these figures.
inline constexpr int kAnswerBevel = 1;
inline constexpr int kQuestionFrame = 1;
inline constexpr int kQuestionMargin = 4;

class WindowPictures final : public PictureProbe {
  public:
    Result Load(const std::string& path) const override;
    int AreaWidth() const override;
    int AreaHeight() const override;
};

// Answer and Question lay the text out exactly as the window does (HarfBuzz shaping, which costs
// some microseconds a text). The SurelyFits pair first sums the text's characters' widths, each
// shaped once and kept, with a margin wider than kerning and rounding can move a text, and says
// "fits" only when even that sum does; only texts near the edge of their room, or with
// characters the sum cannot stand for, are then laid out. One object for one thread.
class WindowFonts final : public TextMeasure {
  public:
    WindowFonts();
    AnswerFit Answer(std::string_view text) const override;
    QuestionFit Question(std::string_view text) const override;
    bool AnswerSurelyFits(std::string_view text) const override;
    bool QuestionSurelyFits(std::string_view text) const override;

    // Characters whose width the sum takes from the cache: the Latin, Greek and Cyrillic blocks
    // and general punctuation, less controls, combining marks and invisible format characters.
    static constexpr char32_t kCachedBelow = 0x0530;
    static constexpr char32_t kPunctuationFirst = 0x2010;
    static constexpr char32_t kPunctuationEnd = 0x2060;

  private:
    using WidthCache = std::array<float, kCachedBelow + (kPunctuationEnd - kPunctuationFirst)>;
    // The widest the text can be laid out, and its widest word (when kWords), from the cache;
    // nothing when a character is not one of those above.
    struct Sum {
        double width = 0;
        double widestWord = 0;
    };
    template <bool kWords>
    static std::optional<Sum> UpperWidth(std::string_view text, const QFont& font,
                                         WidthCache& cache);

    QFont answerFont_;
    QFont questionFont_;
    // The lines the question box shows whole (0 until first needed).
    mutable int questionLines_ = 0;
    mutable WidthCache answerWidths_{};
    mutable WidthCache questionWidths_{};
};

// Everything the check can find, pictures and fitting included; network pictures are looked up
// under `networkRoot` (CheckOptions).
CheckReport CheckTaskFileFully(const std::string& path, std::string networkRoot);

}  // namespace teaching::fit
