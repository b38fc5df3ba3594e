// The program letters everything in "MS Sans Serif". Linux machines have no font of that name, so
// the program asks for Liberation Sans, which the install step brings, and names the design's
// family after it: its letters have the same widths on every pupil's computer, and so have the
// labels that size themselves to their text.
#pragma once

#include <QFont>
#include <QString>

namespace layout {

inline constexpr char kFontFamily[] = "MS Sans Serif";
inline constexpr char kStandInFamily[] = "Liberation Sans";

// Maps kFontFamily to kStandInFamily for the whole application.
void SubstituteFonts();

// The program's font at a character height in pixels: the families kStandInFamily, then
// kFontFamily (asked for first, the absent family would send the lookup through fontconfig's
// whole fallback list). Horizontal hinting is left off, so that text widths do not depend on a
// machine's hinting settings.
QFont ProgramFont(int pixelHeight, bool bold = false);

}  // namespace layout
