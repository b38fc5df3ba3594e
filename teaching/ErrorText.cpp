/*
 * Turns a caught exception into text for the teacher: a platform I/O error's code is looked up in
 * a table by subject, and the words found precede the exception's own text, which stands alone
 * when there are none.
 */
#include "teaching/ErrorText.h"

#include <array>

#include "platform/Errors.h"

namespace teaching {

namespace {

// The words for each code, for a task file and for a results folder; none where nullptr.
struct Words {
    int code;
    const char* taskFile;
    // nullptr here ends the search without words, just as an unlisted code does for a results
    // folder.
    const char* resultsFolder;
};

constexpr std::array<Words, 8> kWords{{
    {platform::code::kFileNotFound, "файл не найден", "такой папки нет"},
    {platform::code::kPathNotFound, "папка не найдена", "такой папки нет"},
    {platform::code::kAccessDenied, "нет права записи или это не файл", "нет права её читать"},
    {platform::code::kSharingViolation, "файл занят другой программой", nullptr},
    {platform::code::kBadNetPath, "сетевая папка недоступна", "сетевая папка недоступна"},
    {platform::code::kBadNetName, "сетевая папка недоступна", "сетевая папка недоступна"},
    {platform::code::kDiskFull, "на диске нет места", nullptr},
    {platform::code::kFilenameTooLong, "слишком длинное имя файла", nullptr},
}};

constexpr char kTaskFileOther[] = "ошибка ввода-вывода";

const char* WordsFor(int code, ErrorSubject subject) {
    for (const Words& words : kWords) {
        if (words.code == code)
            return subject == ErrorSubject::TaskFile ? words.taskFile : words.resultsFolder;
    }
    // An unlisted code still gets general words for a task file, so only a results folder can
    // yield nullptr.
    return subject == ErrorSubject::TaskFile ? kTaskFileOther : nullptr;
}

}  // namespace

std::string ErrorText(const std::exception& error, ErrorSubject subject) {
    // The pointer form of the cast gives null for other exception types instead of throwing.
    const auto* io = dynamic_cast<const platform::EInOutError*>(&error);
    const char* words = io ? WordsFor(io->Code(), subject) : nullptr;
    if (!words)
        return error.what();
    // For example, kDiskFull on a task file gives "на диске нет места (…)", with what() in the
    // brackets; on a results folder, what() alone.
    return std::string(words) + " (" + error.what() + ")";
}

}  // namespace teaching
