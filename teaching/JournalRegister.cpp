/*
 * Turns the entries of a class into a table of pupils against lessons, and that table into text
 * and CSV. MakeRegister works in two passes: the first finds the pupils and the lessons, the
 * second puts each mark and entry index in its place once the final order of both is known.
 * Nothing here sorts the entries themselves, so the marks of a cell follow the order in which the
 * caller passes them. The text functions read only the finished register, and RegisterCsv builds
 * its cells from the others.
 */
#include "teaching/JournalRegister.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <tuple>

#include "platform/Folders.h"
#include "teaching/ResultsCsv.h"

namespace teaching {

namespace {

// The key is the local date as one number, 22.12.2026 giving 20261222, so saves on the same local
// day share it whatever their time.
std::string DayOf(std::int64_t seconds, std::int64_t* key) {
    const platform::LocalTime t = platform::ToLocalTime(seconds);
    *key = (static_cast<std::int64_t>(t.year) * 100 + t.month) * 100 + t.day;
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", t.day, t.month, t.year);
    return text;
}

}  // namespace

// The class name is only copied: entries are not filtered by it, so the caller passes those of one
// class.
JournalRegister MakeRegister(const std::string& className,
                             const std::vector<JournalEntry>& entries) {
    JournalRegister journal;
    journal.className = className;
    for (const JournalEntry& entry : entries)
        journal.pupils.push_back(entry.pupil);
    // The lower_bound further down must use this same comparison, or it would look in the wrong
    // place.
    std::sort(journal.pupils.begin(), journal.pupils.end(),
              [](const std::string& a, const std::string& b) { return NaturalLess(a, b); });
    // std::unique drops only neighbours, so it has to come after the sort.
    journal.pupils.erase(std::unique(journal.pupils.begin(), journal.pupils.end()),
                         journal.pupils.end());

    // Lessons by (day, task), in the order of their first save.
    std::map<std::tuple<std::int64_t, std::string>, std::size_t> lessonOf;
    // Holds lesson numbers in order of first appearance; position translates them once the lessons
    // are sorted.
    std::vector<std::size_t> lessonOfEntry(entries.size());
    for (std::size_t e = 0; e < entries.size(); ++e) {
        const JournalEntry& entry = entries[e];
        std::int64_t dayKey = 0;
        JournalLesson lesson;
        lesson.day = DayOf(entry.savedSeconds, &dayKey);
        // Entries without a task share the empty name, so those of one day fall into one lesson.
        lesson.task = entry.task ? entry.task->name : std::string();
        lesson.firstSaved = entry.savedSeconds;
        const auto key = std::make_tuple(dayKey, lesson.task);
        auto found = lessonOf.find(key);
        if (found == lessonOf.end()) {
            found = lessonOf.emplace(key, journal.lessons.size()).first;
            journal.lessons.push_back(lesson);
        } else {
            JournalLesson& known = journal.lessons[found->second];
            // Entries need not come in time order, so a later one may move the lesson's start
            // back.
            known.firstSaved = std::min(known.firstSaved, entry.savedSeconds);
        }
        lessonOfEntry[e] = found->second;
    }
    std::vector<std::size_t> order(journal.lessons.size());
    for (std::size_t l = 0; l < order.size(); ++l)
        order[l] = l;
    // Lessons with an equal first save keep the order in which they appeared.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return journal.lessons[a].firstSaved < journal.lessons[b].firstSaved;
    });
    // The inverse of order: with order {2, 0, 1}, lesson 2 moves to column 0, lesson 0 to column 1
    // and lesson 1 to column 2.
    std::vector<std::size_t> position(order.size());
    std::vector<JournalLesson> sorted;
    for (std::size_t i = 0; i < order.size(); ++i) {
        position[order[i]] = i;
        sorted.push_back(journal.lessons[order[i]]);
    }
    journal.lessons = std::move(sorted);

    // Every pupil gets a cell for every lesson, empty where there is no result, so rows stay
    // equally long.
    journal.marks.assign(journal.pupils.size(),
                         std::vector<std::vector<int>>(journal.lessons.size()));
    journal.entries.assign(journal.pupils.size(), {});
    for (std::size_t e = 0; e < entries.size(); ++e) {
        // The search always finds the pupil, since the list was built from these same entries.
        const auto p = static_cast<std::size_t>(
            std::lower_bound(
                journal.pupils.begin(), journal.pupils.end(), entries[e].pupil,
                [](const std::string& a, const std::string& b) { return NaturalLess(a, b); }) -
            journal.pupils.begin());
        journal.marks[p][position[lessonOfEntry[e]]].push_back(entries[e].mark);
        journal.entries[p].push_back(e);
    }
    return journal;
}

std::string LessonTitle(const JournalLesson& lesson) {
    return (lesson.task.empty() ? std::string("Без задания") : lesson.task) + ", " + lesson.day;
}

std::string MarksText(const std::vector<int>& marks) {
    std::string text;
    for (const int mark : marks) {
        if (!text.empty())
            text += ' ';
        text += std::to_string(mark);
    }
    return text;
}

// Each mark weighs the same, not each lesson: cells "3 5" and "4" give 12 / 3, "4,0". The pupil
// index must be within the register.
std::string AverageText(const JournalRegister& journal, std::size_t pupil) {
    int count = 0;
    int sum = 0;
    for (const std::vector<int>& cell : journal.marks[pupil]) {
        for (const int mark : cell) {
            ++count;
            sum += mark;
        }
    }
    // No marks gives empty text and avoids dividing by zero.
    if (count == 0)
        return {};
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(sum) / count);
    std::string out = text;
    std::replace(out.begin(), out.end(), '.', ',');
    return out;
}

std::string RegisterCsv(const JournalRegister& journal) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> header{"Класс", "Ученик"};
    for (const JournalLesson& lesson : journal.lessons)
        header.push_back(LessonTitle(lesson));
    header.push_back("Средняя оценка");
    rows.push_back(std::move(header));
    for (std::size_t p = 0; p < journal.pupils.size(); ++p) {
        std::vector<std::string> row{journal.className, journal.pupils[p]};
        for (const std::vector<int>& cell : journal.marks[p])
            row.push_back(MarksText(cell));
        row.push_back(AverageText(journal, p));
        rows.push_back(std::move(row));
    }
    return CsvTable(rows);
}

}  // namespace teaching
