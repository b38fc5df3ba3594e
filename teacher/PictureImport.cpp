/*
 * Brings a chosen picture into a form the task can name, by one of three routes. ImportPicture
 * first tries to load the file the way the pupil's program would, and the outcome decides whether
 * it is named where it lies, copied byte for byte, or redrawn by Fitted and saved as a bitmap. The
 * last two routes get their target from NewPicturePath, which makes the folder and picks a free
 * name, and then write through WriteAtomically. A failed folder, read, conversion or write is
 * reported as ImportFailed with a text ready to show.
 */
#include "teacher/PictureImport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "pictures/PictureKinds.h"
#include "pictures/PictureLoader.h"
#include "platform/CodePage.h"
#include "platform/Errors.h"
#include "platform/SaveFile.h"
#include "teaching/PictureNames.h"

namespace teacher {

namespace {

// Paths for file calls go in the file system's own encoding; the texts of messages use
// toStdString, which is UTF-8. The two must not be swapped.
std::string Native(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The extension only makes a file a candidate: ImportPicture still has to load it before taking it
// as it is.
bool ShownAsItIs(const QString& suffix) {
    return pictures::IsShownExtension(suffix.toStdString());
}

// UTF-8 can hold any name; for another encoding the name must convert to CP1251 without loss of a
// character.
bool Writable(const QString& name, platform::TextEncoding encoding) {
    return encoding == platform::TextEncoding::Utf8 ||
           platform::Utf8ToCp1251(name.toStdString()).has_value();
}

// The folder for new pictures, created when missing, and a free name in it.
QString NewPicturePath(const QString& taskFolder, const QString& stem, const QString& extension) {
    QDir folder(taskFolder);
    const QString sub = QString::fromUtf8(teaching::kPictureFolder);
    // A link is left to cd() below: for one that leads nowhere exists() is false, and mkdir()
    // would fail with the less exact message.
    if (!QFileInfo(folder.filePath(sub)).isSymLink() && !folder.exists(sub) && !folder.mkdir(sub)) {
        throw ImportFailed("Не удалось создать папку «" + sub.toStdString() + "» в папке «" +
                           taskFolder.toStdString() + "».");
    }
    if (!folder.cd(sub)) {  // a file, or a link to nowhere, under the folder's name
        throw ImportFailed("Не удалось открыть папку «" + sub.toStdString() + "» в папке «" +
                           taskFolder.toStdString() + "»: под этим именем там не папка.");
    }
    // Windows tells names apart without regard to case. Hidden files and links to nowhere (which
    // QDir counts as system entries) hold their names too.
    const QStringList entries =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    const auto taken = [&](const std::string& name) {
        return entries.contains(QString::fromStdString(name), Qt::CaseInsensitive);
    };
    const std::string name =
        teaching::SafePictureName(stem.toStdString(), extension.toStdString(), taken);
    return folder.filePath(QString::fromStdString(name));
}

// Turns the platform's error into ImportFailed, so that a caller has one kind of exception to
// catch for a failed write.
void WriteAtomically(const QString& path, const QByteArray& bytes) {
    try {
        platform::ReplaceFile(
            Native(path),
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), nullptr,
            platform::FolderLink::Followed);
    } catch (const platform::Error& error) {
        throw ImportFailed("Не удалось записать рисунок «" + path.toStdString() +
                           "»: " + error.what() + ".");
    }
}

// The picture flattened onto white (a bitmap has no transparency) and scaled down to the area.
QImage Fitted(const QImage& picture) {
    // Both sides take the smaller of the two ratios: in an area of 353 × 218, a picture of 706 ×
    // 218 gets min(0.5, 1) = 0.5 and becomes 353 × 109. A picture that already fits is never
    // enlarged.
    QSize size = picture.size();
    if (size.width() > kPictureArea.width() || size.height() > kPictureArea.height()) {
        // The same scale both ways, each side rounded to the nearest pixel.
        const double scale = std::min(double(kPictureArea.width()) / size.width(),
                                      double(kPictureArea.height()) / size.height());
        size = QSize(static_cast<int>(std::lround(size.width() * scale)),
                     static_cast<int>(std::lround(size.height() * scale)))
                   .boundedTo(kPictureArea);
    }
    // A very thin picture can round to nothing: 4000 × 1 scales to a height of about 0.09, which
    // gives 0, and an image with an empty side cannot be painted on.
    size = size.expandedTo(QSize(1, 1));
    QImage out(size, QImage::Format_RGB888);
    // A new QImage holds undefined pixels, and the transparent parts of the picture let this white
    // show through.
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), size), picture);
    painter.end();
    return out;
}

}  // namespace

ImportedPicture ImportPicture(const QString& source, const QString& taskFolder,
                              platform::TextEncoding encoding) {
    const QFileInfo info(source);
    if (!info.isFile()) {
        throw ImportFailed("Файл «" + source.toStdString() + "» не найден.");
    }
    ImportedPicture out;
    // Canonical, with links resolved, so that it compares with the file's canonical path below;
    // empty when the folder does not exist.
    const QString folder = QDir(taskFolder).canonicalPath();

    // A picture the pupil's program loads and shows whole is taken as it is.
    QImage shown;
    bool loads = false;
    if (ShownAsItIs(info.suffix())) {
        // A failure to load is no error yet: the file goes on to QImageReader below, which may
        // still read it.
        try {
            shown = pictures::LoadPicture(Native(info.absoluteFilePath()));
            loads = true;
        } catch (const platform::Error&) {
            loads = false;
        }
    }
    if (loads && shown.width() <= kPictureArea.width() && shown.height() <= kPictureArea.height()) {
        out.originalSize = out.size = shown.size();
        const QString canonical = info.canonicalFilePath();
        // The added slash keeps a neighbour such as "/a/task2" from passing as part of "/a/task".
        // Without the check for empty, the prefix would be "/" alone and match every absolute
        // path.
        if (!folder.isEmpty() && canonical.startsWith(folder + u'/')) {
            const QString relative = QDir(folder).relativeFilePath(canonical);
            // A name the task's encoding cannot hold falls through to the copy, even though the
            // file is already in the folder.
            if (Writable(relative, encoding)) {
                out.name = relative;
                out.path = canonical;
                return out;
            }
        }
        QFile file(info.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly)) {
            throw ImportFailed("Не удалось прочитать файл «" + source.toStdString() + "».");
        }
        out.path = NewPicturePath(taskFolder, info.completeBaseName(), info.suffix().toLower());
        WriteAtomically(out.path, file.readAll());
        out.copied = true;
    } else {
        // A picture that loaded but is too large is reused from `shown`; only one that did not
        // load is read again.
        QImage picture = shown;
        if (!loads) {
            QImageReader reader(info.absoluteFilePath());
            // Applies the orientation stored in a photo, so the sizes below are those of the
            // turned picture.
            reader.setAutoTransform(true);
            picture = reader.read();
            if (picture.isNull()) {
                throw ImportFailed("Файл «" + info.fileName().toStdString() +
                                   "» не удалось прочитать как рисунок (" +
                                   reader.errorString().toStdString() + ").");
            }
        }
        out.originalSize = picture.size();
        const QImage fitted = Fitted(picture);
        // Encoded in memory first: if that fails, neither the folder nor a file has been created.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!fitted.save(&buffer, "BMP"))
            throw ImportFailed("Не удалось записать рисунок в формате BMP.");
        out.path = NewPicturePath(taskFolder, info.completeBaseName(), QStringLiteral("bmp"));
        WriteAtomically(out.path, bytes);
        out.size = fitted.size();
        out.converted = true;
    }
    out.name = QDir(taskFolder).relativeFilePath(out.path);
    return out;
}

}  // namespace teacher
