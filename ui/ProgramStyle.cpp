#include "ui/ProgramStyle.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>

namespace ui {

namespace {

// An icon of the base style that is asked for at its first use: every call of the icon
// engine goes to the icon the base style gives then.
class DeferredStyleIcon final : public QIconEngine {
  public:
    DeferredStyleIcon(const ProgramStyle& style, QStyle::StandardPixmap which)
        : style_(&style), which_(which) {}

    QIconEngine* clone() const override { return new DeferredStyleIcon(*this); }

    // As Qt's own pixmap icons paint: the pixmap of the rectangle's size in device pixels.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const QPaintDevice* device = painter->device();
        const qreal scale =
            device != nullptr ? device->devicePixelRatio() : qApp->devicePixelRatio();
        painter->drawPixmap(rect, scaledPixmap(rect.size() * scale, mode, state, scale));
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().pixmap(size, mode, state);
    }
    // `size` is in device pixels here, as QIcon passes it.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        if (scale <= 1.0)
            return Icon().pixmap(size, mode, state);
        return Icon().pixmap((QSizeF(size) / scale).toSize(), scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Icon().availableSizes(mode, state);
    }
    QString iconName() override { return Icon().name(); }
    bool isNull() override { return Icon().isNull(); }

  private:
    const QIcon& Icon() {
        if (!loaded_ && style_ != nullptr) {
            icon_ = style_->baseStyle()->standardIcon(which_);
            loaded_ = true;
        }
        return icon_;
    }

    QPointer<const ProgramStyle> style_;
    QStyle::StandardPixmap which_;
    bool loaded_ = false;
    QIcon icon_;
};

}  // namespace

ProgramStyle::ProgramStyle(const QString& baseKey) : QProxyStyle(baseKey) {}

QIcon ProgramStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                                 const QWidget* widget) const {
    if (standardIcon == SP_ToolBarHorizontalExtensionButton)
        return QIcon(new DeferredStyleIcon(*this, standardIcon));
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}

void UseProgramStyle() {
    QApplication::setStyle(new ProgramStyle(QApplication::style()->name()));
}

}  // namespace ui
