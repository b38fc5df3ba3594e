// The kinds of picture the pupil's window shows, chosen by the extension of the file's name.
// Plain C++, no Qt: the picture loader, the teacher's check and the picture import all decide
// by it.
#pragma once

#include <cstddef>
#include <string_view>

namespace pictures {

enum class PictureKind { Unknown, Bitmap, Icon, Metafile };

// What follows the last "." of the file name, without the dot; empty when the name has none.
// A "." in a folder name does not count: folders end at any of `separators`.
constexpr std::string_view ExtensionOf(std::string_view path, std::string_view separators = "/") {
    const std::size_t slash = path.find_last_of(separators);
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

// The kind an extension (without its dot) names, in any case of its Latin letters: "bmp" a
// bitmap, "ico" an icon, "wmf" and "emf" a metafile (either kind of content under either
// name). Any other extension, none among them, names no picture the window can show.
constexpr PictureKind KindOfExtension(std::string_view extension) {
    const auto is = [extension](std::string_view name) {
        if (extension.size() != name.size())
            return false;
        for (std::size_t i = 0; i < name.size(); ++i) {
            char c = extension[i];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            if (c != name[i])
                return false;
        }
        return true;
    };
    if (is("bmp"))
        return PictureKind::Bitmap;
    if (is("ico"))
        return PictureKind::Icon;
    if (is("wmf") || is("emf"))
        return PictureKind::Metafile;
    return PictureKind::Unknown;
}

// True when the window shows a picture file with this extension.
constexpr bool IsShownExtension(std::string_view extension) {
    return KindOfExtension(extension) != PictureKind::Unknown;
}

}  // namespace pictures
