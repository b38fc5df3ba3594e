// Picture names of a task: where the pupil's program looks for a question's picture, and names
// for the pictures the editor adds that every file system of a school takes.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace teaching {

// The folder the editor puts converted and copied pictures in, beside the task file.
inline constexpr char kPictureFolder[] = "Рисунки";

// The native path the pupil's program opens for a later question's picture named `name` (UTF-8,
// as the task file has it) of a task in `taskFolder` (engine::PictureOf, which also tells question
// 1's): `\` read as `/`, a name relative to the task's folder, a network name `\\HOST\SHARE\…`
// under `networkRoot`, and each part matched without regard to case when the exact path is
// missing.
std::string PicturePath(const std::string& taskFolder, std::string_view name,
                        const std::string& networkRoot);

// A file name made from `stem` (UTF-8) that Windows and Linux both take and code page 1251 can
// write: Latin and Cyrillic letters, digits, "-" and "_"; every other run of characters becomes
// one "_"; at most 40 letters; no device name of Windows (CON, NUL, COM1 …); "рисунок" when
// nothing is left. `extension` (without its dot) follows. When `taken` says a name is in use (it
// is asked with the whole name), "-2", "-3" … are tried.
std::string SafePictureName(std::string_view stem, std::string_view extension,
                            const std::function<bool(const std::string&)>& taken);

}  // namespace teaching
