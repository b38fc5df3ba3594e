// The picture area: draws its picture at the picture's own size from the top left corner, neither
// stretched nor centred, cut off at its edges. An empty picture shows nothing.
#pragma once

#include <QImage>
#include <QWidget>

namespace ui {

class PictureBox : public QWidget {
    Q_OBJECT

  public:
    explicit PictureBox(QWidget* parent = nullptr);

    void SetPicture(QImage picture);
    const QImage& Picture() const { return picture_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage picture_;
};

}  // namespace ui
