// An answer button: it never takes the keyboard focus and draws its caption on one line, centred
// and cut off at its edges. "&" marks the next letter as its shortcut (Alt + that letter clicks
// it), "&&" shows one "&". The second press of a double-click does nothing: it would answer the
// next question, which the pupil has not seen yet.
#pragma once

#include <QAbstractButton>

namespace ui {

class SpeedButton : public QAbstractButton {
    Q_OBJECT

  public:
    explicit SpeedButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;

    // The caption's flags for drawing: one line, centred, the shortcut letter underlined.
    static constexpr int kCaptionFlags =
        Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

}  // namespace ui
