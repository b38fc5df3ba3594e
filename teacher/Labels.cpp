#include "teacher/Labels.h"

#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QTextOption>

#include <cmath>

namespace teacher {

namespace {

// Lays `text` out in lines of `width`, at blanks where it can and anywhere where it must; the
// height of the lines. With `painter`, draws them at `origin` as well.
int LayOut(const QString& text, const QFont& font, int width, QPainter* painter = nullptr,
           QPointF origin = {}) {
    qreal height = 0;
    const QStringList paragraphs = text.split(u'\n');
    for (const QString& paragraph : paragraphs) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(1, width));
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        layout.endLayout();
        if (painter != nullptr)
            layout.draw(painter, origin);
    }
    return static_cast<int>(std::ceil(height));
}

}  // namespace

WrappingLabel::WrappingLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int WrappingLabel::heightForWidth(int width) const {
    if (text().isEmpty())
        return 0;
    const QMargins m = contentsMargins();
    const int margins = m.left() + m.right() + 2 * margin();
    return LayOut(text(), font(), width - margins) + m.top() + m.bottom() + 2 * margin();
}

QSize WrappingLabel::sizeHint() const {
    // As wide as the text on one line, at most a few hundred pixels: the layout gives the rest.
    const int width = std::min(400, fontMetrics().horizontalAdvance(text()) + 1);
    return {width, heightForWidth(width)};
}

QSize WrappingLabel::minimumSizeHint() const {
    // One line; the layout asks heightForWidth() for the lines at the width it gives.
    return {0, text().isEmpty() ? 0 : fontMetrics().height()};
}

void WrappingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    LayOut(text(), font(), room.width(), &painter, room.topLeft());
}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    SetText(text);
}

void ElidedLabel::SetText(const QString& text) {
    setText(text);
    // A tooltip that looks like markup is shown as markup: the text goes in escaped.
    setToolTip(text.isEmpty() ? QString()
                              : QStringLiteral("<p style=\"white-space:pre-wrap\">") +
                                    text.toHtmlEscaped() + QStringLiteral("</p>"));
}

QSize ElidedLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text()) + 2, fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 4, fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QRect room = contentsRect();
    painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideMiddle, room.width()));
}

}  // namespace teacher
