// Taking a picture the teacher chose into the task: the pupil's program shows only bitmaps,
// icons and metafiles, at their own size in an area of 353 × 218. Any other picture Qt reads
// (PNG, JPEG, GIF …), and one larger than the area, becomes a bitmap scaled down to fit with its
// proportions kept, saved in the folder "Рисунки" beside the task under a name every file system
// takes. A picture the pupil's program shows as it is stays where it is when it lies in the
// task's folder, and is copied into "Рисунки" otherwise. The chosen file is never changed.
#pragma once

#include <QSize>
#include <QString>

#include <stdexcept>
#include <string>

#include "layout/Layout.h"
#include "platform/Paths.h"

namespace teacher {

// The size of the pupil's picture area.
inline constexpr QSize kPictureArea = layout::kImage2.size();

struct ImportedPicture {
    QString name;  // for the task's picture field: relative to the task's folder, with "/"
    QString path;  // the file the task now names
    bool converted = false;
    bool copied = false;
    QSize originalSize;
    QSize size;
};

// A picture that cannot be taken; what() says why, in Russian.
class ImportFailed : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// `taskFolder` is the folder of the task file; `encoding` the one its picture names are written
// in (a name that cannot be written in it is copied under a name that can).
ImportedPicture ImportPicture(const QString& source, const QString& taskFolder,
                              platform::TextEncoding encoding);

}  // namespace teacher
