// The teacher's words for a failed read or write, for the task file and for a results folder.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Errors.h"
#include "teaching/ErrorText.h"

namespace {

using teaching::ErrorSubject;

// Each error is built from its code alone and then worded twice, once as the task file and once as
// the results folder. The same code may need different words: kPathNotFound names a missing folder
// for both, while kAccessDenied speaks of writing for one and reading for the other.
TEST(ErrorText, SaysWhatTheCodeMeansForTheFileOrFolder) {
    namespace code = platform::code;
    struct Case {
        int code;
        const char* taskFile;
        const char* resultsFolder;
    };
    // The brackets keep the error's own text after the teacher's words. Where the folder column
    // has no brackets, as with "I/O error 32", that text is expected bare, with no words put
    // before it.
    const std::vector<Case> cases = {
        {code::kFileNotFound, "файл не найден (File not found)",
         "такой папки нет (File not found)"},
        {code::kPathNotFound, "папка не найдена (Invalid filename)",
         "такой папки нет (Invalid filename)"},
        {code::kAccessDenied, "нет права записи или это не файл (File access denied)",
         "нет права её читать (File access denied)"},
        {code::kSharingViolation, "файл занят другой программой (I/O error 32)", "I/O error 32"},
        {code::kBadNetPath, "сетевая папка недоступна (I/O error 53)",
         "сетевая папка недоступна (I/O error 53)"},
        {code::kBadNetName, "сетевая папка недоступна (I/O error 67)",
         "сетевая папка недоступна (I/O error 67)"},
        {code::kDiskFull, "на диске нет места (I/O error 112)", "I/O error 112"},
        {code::kFilenameTooLong, "слишком длинное имя файла (I/O error 206)", "I/O error 206"},
        {code::kIoDevice, "ошибка ввода-вывода (I/O error 1117)", "I/O error 1117"},
    };
    for (const Case& c : cases) {
        const platform::EInOutError error(c.code);
        // The streamed code names the failing row, since EXPECT_EQ lets the loop go on.
        EXPECT_EQ(teaching::ErrorText(error, ErrorSubject::TaskFile), c.taskFile) << c.code;
        EXPECT_EQ(teaching::ErrorText(error, ErrorSubject::ResultsFolder), c.resultsFolder)
            << c.code;
    }
}

// A plain runtime_error has no code to look up, so its message must come back unchanged, without
// brackets, whichever subject is asked for.
TEST(ErrorText, AnErrorWithoutACodeIsItsOwnText) {
    const std::runtime_error error("Папка слишком большая");
    EXPECT_EQ(teaching::ErrorText(error, ErrorSubject::TaskFile), "Папка слишком большая");
    EXPECT_EQ(teaching::ErrorText(error, ErrorSubject::ResultsFolder), "Папка слишком большая");
}

}  // namespace
