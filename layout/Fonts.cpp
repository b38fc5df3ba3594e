/*
 * Redirects one font family to another in Qt's application-wide substitution table and builds
 * fonts by pixel height. The overload without an argument asks the font database what is installed
 * and passes the answer to the other, which fills the table.
 */
#include "layout/Fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace layout {

void SubstituteFonts() {
    // The table itself records an earlier setup, so no separate flag is kept.
    if (!QFont::substitutes(QString::fromLatin1(kFontFamily)).isEmpty())
        return;  // set up already
    SubstituteFonts(QFontDatabase::families().contains(QString::fromLatin1(kStandInFamily),
                                                       Qt::CaseInsensitive));
}

void SubstituteFonts(bool standInInstalled) {
    const QString design = QString::fromLatin1(kFontFamily);
    const QString standIn = QString::fromLatin1(kStandInFamily);
    QFont::insertSubstitution(design, standIn);
    if (!standInInstalled)
        QFont::insertSubstitution(standIn, design);
}

QFont ProgramFont(int pixelHeight, bool bold) {
    QFont font;
    font.setFamilies(QStringList{QString::fromLatin1(kStandInFamily)});
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferVerticalHinting);
    return font;
}

}  // namespace layout
