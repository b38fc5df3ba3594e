// Picture loading for the picture area of the pupil's window and the teacher's tools, without any
// widget.
//
// A picture file is chosen by the extension of its name: "bmp", "ico", "wmf" or "emf", in any
// case. The file is read into memory at once and its structure is checked here before any
// decoder sees it, so that a file that is not a picture of its kind, or ends before its picture
// is complete, fails with the error kind and text the pupil is shown, and no file can make the
// program allocate without bound, crash or hang:
//   - bitmaps are checked field by field and then decoded by Qt with the format forced;
//   - icons are checked and decoded here (bitmap entries) or by Qt (PNG entries);
//   - metafiles (.wmf and .emf, either kind of content under either name) are played here on a
//     QPainter by a player of the common drawing records, with every size and count checked and
//     the work bounded.
// Drawing text in metafiles needs the fonts of a QGuiApplication; the other kinds need none.
#pragma once

#include <QImage>

#include <string>
#include <string_view>

namespace pictures {

// Loads the picture file at `path` (a native path; relative counts from the current folder),
// choosing the kind by the extension as the main window does. Returns the picture to draw at
// its own size from the top-left corner (a null QImage for a zero-byte bitmap: an empty picture).
// Throws platform::EInvalidGraphic / EFOpenError / EReadError with the exact texts:
//   "Unknown picture file extension (.%s)"  another extension, as written (none: "(.)")
//   "Cannot open file %s"                   missing, a folder, not readable; the path as passed
//                                           (one over the system's limit shortened: see
//                                           platform::ShortenedForText)
//   "Bitmap image is not valid", "Icon image is not valid", "Metafile is not valid"
//   "Stream read error"                     the file ends before its picture is complete
QImage LoadPicture(const std::string& path);

// The same, with the error texts naming the picture by `name` (UTF-8) instead of the path: the
// name as the task file writes it, whose extension is taken after the last slash or backslash.
QImage LoadPicture(const std::string& path, std::string_view name);

// The same from bytes in memory: `extension` is what follows the last "." of the name (any
// case), `bytes` the whole file. LoadPicture reads the file and calls this.
QImage LoadPictureBytes(std::string_view extension, std::string_view bytes);

}  // namespace pictures
