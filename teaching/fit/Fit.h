// The check's Qt Gui layer: pictures loaded by the picture library exactly as the pupil's window
// loads them, and texts measured in the window's own fonts and sizes. Both need a
// QGuiApplication (the fonts, and the text of metafiles); no widget is used.
#pragma once

#include <QFont>

#include "teaching/Check.h"

namespace teaching::fit {

// What the pupil's window's controls leave for text, beyond the sizes in ui/Layout.h: the answer
// buttons' caption box is the button less a one-pixel bevel on every side, and the question box
// has a one-pixel frame and a document margin of four pixels. The window's tests hold the real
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

class WindowFonts final : public TextMeasure {
  public:
    WindowFonts();
    AnswerFit Answer(std::string_view text) const override;
    QuestionFit Question(std::string_view text) const override;

  private:
    QFont answerFont_;
    QFont questionFont_;
};

// Everything the check can find, pictures and fitting included.
CheckReport CheckTaskFileFully(const std::string& path, std::string pictureFolder = {});

}  // namespace teaching::fit
