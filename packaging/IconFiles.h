// The icon files of a package for the desktop's icon theme, written from the program's own
// 32 × 32 image: NAME.svg (each pixel a square, so that it scales without blur) and NAME-SIZE.png
// at every size the software centres and menus ask for.
#pragma once

#include <QColor>
#include <QFile>
#include <QImage>
#include <QString>

#include <array>
#include <cstdio>

namespace packaging {

inline constexpr std::array<int, 5> kIconSizes{32, 48, 64, 128, 256};

inline QByteArray IconSvg(const QImage& icon) {
    const QImage image = icon.convertToFormat(QImage::Format_ARGB32);
    QByteArray svg = QStringLiteral(
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
                         "viewBox=\"0 0 %1 %2\" shape-rendering=\"crispEdges\">\n")
                         .arg(image.width())
                         .arg(image.height())
                         .toUtf8();
    for (int y = 0; y < image.height(); ++y) {
        // A run of pixels of one colour in a row is one rectangle.
        for (int x = 0; x < image.width();) {
            const QRgb pixel = image.pixel(x, y);
            int end = x + 1;
            while (end < image.width() && image.pixel(end, y) == pixel)
                ++end;
            if (qAlpha(pixel) != 0) {
                svg += QStringLiteral(
                           "<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"1\" "
                           "fill=\"%4\"")
                           .arg(x)
                           .arg(y)
                           .arg(end - x)
                           .arg(QColor(pixel).name(QColor::HexRgb))
                           .toUtf8();
                if (qAlpha(pixel) != 255)
                    svg += QStringLiteral(" fill-opacity=\"%1\"")
                               .arg(qAlpha(pixel) / 255.0, 0, 'f', 3)
                               .toUtf8();
                svg += "/>\n";
            }
            x = end;
        }
    }
    svg += "</svg>\n";
    return svg;
}

// Writes FOLDER/NAME.svg and FOLDER/NAME-SIZE.png; false (after saying so) when one fails.
inline bool WriteIconFiles(const QImage& icon, const QString& folder, const QString& name) {
    QFile svg(folder + QLatin1Char('/') + name + QStringLiteral(".svg"));
    if (!svg.open(QIODevice::WriteOnly) || svg.write(IconSvg(icon)) < 0 || !svg.flush()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(svg.fileName()));
        return false;
    }
    for (const int size : kIconSizes) {
        // Whole multiples keep every pixel square; 48 is drawn smoothly.
        const QImage scaled = icon.scaled(
            size, size, Qt::IgnoreAspectRatio,
            size % icon.width() == 0 ? Qt::FastTransformation : Qt::SmoothTransformation);
        const QString path = QStringLiteral("%1/%2-%3.png").arg(folder, name).arg(size);
        if (!scaled.save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return false;
        }
    }
    return true;
}

}  // namespace packaging
