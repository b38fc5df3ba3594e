#include "ui/Fonts.h"

namespace ui {

void SubstituteFonts() {
    QFont::insertSubstitution(QString::fromLatin1(kFontFamily),
                              QString::fromLatin1(kStandInFamily));
}

QFont ProgramFont(int pixelHeight, bool bold) {
    QFont font(QString::fromLatin1(kFontFamily));
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferVerticalHinting);
    return font;
}

}  // namespace ui
