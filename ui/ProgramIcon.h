// The program's one icon: a test sheet with a red tick, 32 × 32 pixels in the 16 standard colours.
#pragma once

#include <QImage>

namespace ui {

QImage ProgramIconImage();

}  // namespace ui
