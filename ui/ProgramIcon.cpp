/*
 * Draws the window icon in code, pixel by pixel, into an indexed image whose pixels hold palette
 * positions instead of colours. Later steps paint over earlier ones: background, sheet, folded
 * corner, writing, then the tick, so their order matters.
 */
#include "ui/ProgramIcon.h"

#include <QColor>

#include <array>
#include <cstdlib>

namespace ui {

namespace {

constexpr int kSize = 32;

// The 16 colours of the classic palette, by index.
enum Color : unsigned char {
    kBlack,
    kNavy,
    kGreen,
    kTeal,
    kMaroon,
    kPurple,
    kOlive,
    kSilver,
    kGray,
    kBlue,
    kLime,
    kAqua,
    kRed,
    kFuchsia,
    kYellow,
    kWhite,
};

// Entries stand in the order of Color, since an enumerator's value is stored as the pixel and
// looked up here.
constexpr std::array<QRgb, 16> kPalette{
    0xff000000, 0xff000080, 0xff008000, 0xff008080, 0xff800000, 0xff800080, 0xff808000, 0xffc0c0c0,
    0xff808080, 0xff0000ff, 0xff00ff00, 0xff00ffff, 0xffff0000, 0xffff00ff, 0xffffff00, 0xffffffff,
};

// A stroke three pixels thick from (x0, y0) to (x1, y1).
void Stroke(QImage& image, int x0, int y0, int x1, int y1, Color color) {
    // One step per pixel of the longer axis leaves no gaps: from (16, 25) to (28, 11) there are 14
    // steps, and step 7 lands on (22, 18). The two ends must differ, as steps is a divisor.
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= steps; ++i) {
        const int x = x0 + (x1 - x0) * i / steps;
        const int y = y0 + (y1 - y0) * i / steps;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (image.valid(x + dx, y + dy))
                    image.setPixel(x + dx, y + dy, color);
            }
        }
    }
}

}  // namespace

QImage ProgramIconImage() {
    QImage image(kSize, kSize, QImage::Format_Indexed8);
    image.setColorTable(QList<QRgb>(kPalette.begin(), kPalette.end()));
    image.fill(kAqua);

    // The sheet, with its top right corner folded over.
    constexpr int left = 5, top = 2, right = 24, bottom = 29, fold = 6;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            // How far x lies beyond the fold's diagonal: positive is cut away, 0 is the black
            // slanting edge. In row 5 the edge is at x = 21, as 21 - 18 - 3 = 0.
            const int intoCorner = (x - (right - fold)) - (y - top);
            if (intoCorner > 0)
                continue;
            const bool edge = x == left || x == right || y == top || y == bottom || intoCorner == 0;
            image.setPixel(x, y, edge ? kBlack : kWhite);
        }
    }
    // The flap widens by a pixel a row, from none in row 3 to four in row 7.
    for (int y = top + 1; y < top + fold; ++y) {
        for (int x = right - fold + 1; x < right - fold + (y - top); ++x)
            image.setPixel(x, y, kSilver);
    }
    for (int i = 0; i <= fold; ++i) {
        image.setPixel(right - fold, top + i, kBlack);
        image.setPixel(right - fold + i, top + fold, kBlack);
    }

    // Lines of writing.
    for (int y : {10, 14, 18}) {
        for (int x = left + 3; x <= right - 3; ++x)
            image.setPixel(x, y, kNavy);
    }

    // The tick.
    Stroke(image, 12, 21, 16, 25, kRed);
    Stroke(image, 16, 25, 28, 11, kRed);
    return image;
}

}  // namespace ui
