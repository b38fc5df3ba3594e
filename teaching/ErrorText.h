// What a failed read or write of one of the teacher's files or folders means, in the teacher's
// words. The platform layer gives a Windows error code and the system's own text ("File access
// denied"); the teacher's pages say in Russian what it means for the file or folder at hand, and
// quote the system's text after it.
#pragma once

#include <exception>
#include <string>

namespace teaching {

enum class ErrorSubject {
    TaskFile,       // the task file the editor opens or saves
    ResultsFolder,  // a folder of the results share, read for the results page
};

// "нет права записи или это не файл (File access denied)": the words for the error's code and
// the subject, then the error's own text in brackets. Where there are no words (an error other
// than platform::EInOutError, or, for a results folder, a code without words of its own) the
// error's text alone; a task file's code without words of its own is "ошибка ввода-вывода".
std::string ErrorText(const std::exception& error, ErrorSubject subject);

}  // namespace teaching
