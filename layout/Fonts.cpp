#include "layout/Fonts.h"

#include <QStringList>

namespace layout {

void SubstituteFonts() {
    QFont::insertSubstitution(QString::fromLatin1(kFontFamily),
                              QString::fromLatin1(kStandInFamily));
}

QFont ProgramFont(int pixelHeight, bool bold) {
    QFont font;
    font.setFamilies(
        QStringList{QString::fromLatin1(kStandInFamily), QString::fromLatin1(kFontFamily)});
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferVerticalHinting);
    return font;
}

}  // namespace layout
