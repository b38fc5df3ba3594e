// A class's journal as a class register: its pupils against its lessons, a mark in each cell. A
// lesson is a day and a task: the results of one task saved on one day (local time). A pupil who
// took a test twice that day has both marks in the cell, in the order they were saved.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "teaching/Journal.h"

namespace teaching {

struct JournalLesson {
    std::int64_t firstSaved = 0;  // the earliest save of the lesson, since 1970
    std::string day;              // "22.12.2026"
    std::string task;             // the task's name, empty when the task is not known
    bool operator==(const JournalLesson&) const = default;
};

struct JournalRegister {
    std::string className;
    std::vector<std::string> pupils;     // natural order
    std::vector<JournalLesson> lessons;  // by time
    // marks[p][l]: the marks of pupil p in lesson l, in the order saved.
    std::vector<std::vector<std::vector<int>>> marks;
    // entries[p]: the pupil's entries (indexes into the entries given), oldest first.
    std::vector<std::vector<std::size_t>> entries;
};

JournalRegister MakeRegister(const std::string& className,
                             const std::vector<JournalEntry>& entries);

// "Без задания" for a lesson without a known task, else the task's name; then the day.
std::string LessonTitle(const JournalLesson& lesson);
// The marks of a cell as the register shows them: "4", "3 5".
std::string MarksText(const std::vector<int>& marks);

// The register as CSV in the form of ResultsCsv: Класс, Ученик, then a column a lesson headed
// "DAY TASK", then Средняя оценка.
std::string RegisterCsv(const JournalRegister& journal);

// The pupil's average mark over the register, "4,3"; empty with no mark.
std::string AverageText(const JournalRegister& journal, std::size_t pupil);

}  // namespace teaching
