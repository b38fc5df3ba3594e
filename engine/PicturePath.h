// Where the pupil's program looks for a task's pictures: the one rule that the engine, the
// teacher's check and the editor follow. Pure functions of texts; nothing here asks the system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/TestView.h"
#include "platform/Paths.h"

namespace engine {

// TaskFolder of a task file's native path: everything up to and including its last '/'; empty
// when it has none.
std::string TaskFolderOf(std::string_view taskFilePath);

// The folders a picture path is made from.
struct PictureFolders {
    std::string_view taskFolder;   // TaskFolder of the task (TaskFolderOf), with its '/'
    std::string_view networkRoot;  // where network hosts are mounted (Settings::networkRoot)
    // What a later question's relative name counts from. Empty: the name stays relative and
    // counts from the process's current folder, as the pupil's program opens it (choosing the
    // task made that the task's folder); a caller that runs elsewhere puts the task's folder here,
    // with its '/'.
    std::string_view currentFolder;
};

// The picture named `name` (not empty; the task's own bytes, in its `encoding`) of question q:
// the native path the pupil's program opens, before each part of it is matched without regard to
// case (platform::ResolveWithoutCase, the caller's), and the name its error texts give.
// - Question 1: the task's folder followed by the name, the two joined as they are, also when
//   the name starts with '\' or '/' or is a network name.
// - A later question: the name as written, `\` read as '/', a network name `\\HOST\SHARE\…`
//   under the network root; a relative one from `currentFolder`.
// The error texts name it as the task writes it (decoded to UTF-8, its own backslashes), after
// the task's folder for question 1.
PictureFile PictureOf(std::int32_t q, std::string_view name, platform::TextEncoding encoding,
                      const PictureFolders& folders);

}  // namespace engine
