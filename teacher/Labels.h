// Labels that never widen the teacher's window, so that it fits a 1024 × 768 screen whatever a
// path, a name or a message holds. Both show their text as plain text.
#pragma once

#include <QLabel>
#include <QString>

namespace teacher {

// Wraps its text at blanks, and inside a word too long for the line (a long path): it is as wide
// as its layout gives it and as tall as the wrapped text.
class WrappingLabel : public QLabel {
    Q_OBJECT

  public:
    explicit WrappingLabel(QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// One line, cut with "…" where the room ends; the whole text is its tooltip.
class ElidedLabel : public QLabel {
    Q_OBJECT

  public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

    void SetText(const QString& text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace teacher
