// Which questions of a task work: the item analysis of the results that belong to it. Each pupil
// answered every question once, so a result tells each question right or wrong: wrong when the
// result lists it, right otherwise.
//
// For each question: how many answered it, how many right, the share right (facility) and the
// discrimination, the correlation of the question (1 right, 0 wrong) with the pupil's count of
// right answers to the other questions, none where either does not vary. For the test: the
// reliability KR-20 = k/(k−1) · (1 − Σ pᵢ(1−pᵢ) / σ²), k the questions, pᵢ the share right of
// question i and σ² the variance of the pupils' counts of right answers (divided by the number of
// pupils); none for fewer than two questions or counts that do not vary. And for each question,
// what the teacher should do about it, in Russian.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "teaching/Results.h"
#include "teaching/ResultsCsv.h"

namespace teaching {

// A question answered right by at least this share is too easy, by at most kHardShare too hard;
// one whose discrimination is below kWeakDiscrimination tells good pupils from weak ones badly.
inline constexpr double kEasyShare = 0.9;
inline constexpr double kHardShare = 0.1;
inline constexpr double kWeakDiscrimination = 0.2;

struct ItemFigures {
    int number = 0;  // 1-based
    std::string text;
    int answered = 0;
    int right = 0;
    std::optional<double> share;           // right / answered; none when nobody answered
    std::optional<double> discrimination;  // none where the question or the rest does not vary
    std::string remark;                    // what to do, empty for a question that works
};

struct ItemAnalysis {
    std::vector<ItemFigures> items;  // in task order
    std::optional<double> kr20;
    int pupils = 0;
};

// From the answers: right[p][q] is true when pupil p answered question q + 1 right; every row
// has one value a question.
ItemAnalysis AnalyseItems(const std::vector<std::string>& questions,
                          const std::vector<std::vector<bool>>& right);

// What the teacher should do about a question with these figures; empty when it works. A
// discrimination below zero comes first: the answer marked right may be wrong.
std::string ItemRemark(const ItemFigures& item);

// Every result of `classes` that belongs to `task` (MatchTask), pooled. `skipped`, when given,
// receives how many files were not counted: not results, or not from this task.
ItemAnalysis AnalyseTask(const TaskQuestions& task, const std::vector<ClassResults>& classes,
                         int* skipped = nullptr);

// The analysis as CSV, the way ResultsCsv writes (UTF-8 with a mark, ';', CR LF): the header,
// a row a question (number, text, answered, right, share right, discrimination, remark), then
// "KR-20" with its value. Numbers with a decimal comma and two places; a figure that does not
// exist is an empty field.
std::string ItemAnalysisCsv(const ItemAnalysis& analysis, CsvTexts texts = CsvTexts::AsTheyAre);

// "0,75", "-0,33": two places, a decimal comma; empty for none.
std::string DecimalText(std::optional<double> value);

}  // namespace teaching
