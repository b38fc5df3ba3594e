// The pupil's result file: where it goes and what it holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Settings.h"
#include "platform/Paths.h"

namespace engine {

// The results share, <networkRoot>/<resultsHost>/сеть: one folder a class.
std::string ResultsShareFolder(const Settings& settings);

// <networkRoot>/<resultsHost>/сеть/<class>/<name>.txt, the pieces joined as they are.
std::string ResultFilePath(const Settings& settings, const std::string& studentClass,
                           const std::string& studentName);

// Refuses, with "Invalid filename" (code 3), a name or class that would not stand for one entry
// of a folder: one holding '\', '/', ':' or a NUL, or a class made of nothing but full stops and
// spaces (the empty one too). A path longer than Windows takes (259 characters in its
// \\HOST\сеть\CLASS\NAME.txt form) is refused with code 206.
void CheckResultNames(const Settings& settings, const std::string& studentClass,
                      const std::string& studentName);

// The file's bytes: error list entries 1..errorCount, each as the task held it, then the result
// line, every line ended by CR LF. The result line is written in the task's encoding.
std::string ResultReportBytes(const std::vector<std::string>& errorList, std::int32_t errorCount,
                              const std::string& resultLine, platform::TextEncoding encoding);

}  // namespace engine
