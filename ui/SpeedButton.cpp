/*
 * Draws a push button in two parts: the style paints the bevel, and the class paints the caption
 * itself, which gives it control of clipping and shortcut marks. The button reacts to the mouse
 * and its shortcut without taking focus.
 */
#include "ui/SpeedButton.h"

#include <QMouseEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace ui {

SpeedButton::SpeedButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
}

QSize SpeedButton::sizeHint() const {
    return {fontMetrics().size(Qt::TextSingleLine | Qt::TextShowMnemonic, text()).width() + 8,
            fontMetrics().height() + 8};
}

void SpeedButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    option.initFrom(this);
    option.state &= ~QStyle::State_HasFocus;
    option.state |= isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
    painter.drawControl(QStyle::CE_PushButtonBevel, option);

    QRect captionBox = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    // A pressed button's caption moves one pixel right and down; the clip is set after the shift,
    // so it moves too.
    if (isDown())
        captionBox.translate(1, 1);
    painter.setClipRect(captionBox);
    painter.drawItemText(captionBox, kCaptionFlags, palette(), isEnabled(), text(),
                         QPalette::ButtonText);
}

void SpeedButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // A plain button takes this press as a second click.
    event->accept();
}

}  // namespace ui
