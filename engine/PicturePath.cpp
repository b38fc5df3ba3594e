/*
 * Works out a task's folder and builds two strings from one picture name: the path to open and the
 * UTF-8 name to show.
 */
#include "engine/PicturePath.h"

#include "platform/CodePage.h"

namespace engine {

std::string TaskFolderOf(std::string_view taskFilePath) {
    // "/t/a.txt" has its last '/' at index 2, so substr(0, 3) keeps "/t/".
    const auto slash = taskFilePath.find_last_of('/');
    return slash == std::string_view::npos ? std::string()
                                           : std::string(taskFilePath.substr(0, slash + 1));
}

PictureFile PictureOf(std::int32_t q, std::string_view name, platform::TextEncoding encoding,
                      const PictureFolders& folders) {
    const std::string written = platform::PathFromTaskText(name, encoding);
    const std::string shown =
        encoding == platform::TextEncoding::Utf8 ? std::string(name) : platform::Cp1251ToUtf8(name);
    PictureFile picture;
    if (q == 1) {
        picture.path = std::string(folders.taskFolder) + written;
        picture.name = std::string(folders.taskFolder) + shown;
        return picture;
    }
    picture.path = platform::MapNetworkPath(written, std::string(folders.networkRoot));
    // With an empty currentFolder the insert changes nothing, so the path stays relative.
    if (picture.path.empty() || picture.path[0] != '/')
        picture.path.insert(0, folders.currentFolder);
    picture.name = shown;
    return picture;
}

}  // namespace engine
