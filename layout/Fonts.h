// The program letters everything in "MS Sans Serif". Linux machines have no font of that name, so
// the program asks for Liberation Sans, which the install step brings, and falls back to the
// design's family where it is missing: its letters have the same widths on every pupil's
// computer, and so have the labels that size themselves to their text.
#pragma once

#include <QFont>
#include <QString>

namespace layout {

inline constexpr char kFontFamily[] = "MS Sans Serif";
inline constexpr char kStandInFamily[] = "Liberation Sans";

// Sets up the stand-in for the whole application, once: kFontFamily is looked for as
// kStandInFamily, and where the machine has no kStandInFamily, kStandInFamily as kFontFamily (a
// real "MS Sans Serif" of a machine that has one). Call it before the first ProgramFont.
void SubstituteFonts();
// The same, told whether the machine has kStandInFamily.
void SubstituteFonts(bool standInInstalled);

// The program's font at a character height in pixels: the family kStandInFamily alone, so that
// Qt looks for the fonts of missing letters only when a letter is missing (a second family named
// in the font makes it sort the machine's every font at the first text). Horizontal hinting is
// left off, so that text widths do not depend on a machine's hinting settings.
QFont ProgramFont(int pixelHeight, bool bold = false);

}  // namespace layout
