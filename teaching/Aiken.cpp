// Aiken: a question on one line, its options "A. …" or "A) …" one a line, then "ANSWER: X".
// Questions may stand apart with empty lines or follow one another directly.
#include <utility>

#include "teaching/Quiz.h"

namespace teaching {

namespace {

// "A. text" or "A) text": the letter's index and the text; -1 when the line is no option.
int OptionOf(std::string_view line, std::string_view& text) {
    // "A." alone is an option with empty text, since the line arrives trimmed and may be two
    // characters long.
    if (line.size() < 2 || line[0] < 'A' || line[0] > 'Z' || (line[1] != '.' && line[1] != ')'))
        return -1;
    // A blank must follow the mark, so a continuation line such as "A.B. wrote" stays text; the
    // price is that "A.text" is no option either.
    if (line.size() > 2 && line[2] != ' ' && line[2] != '\t')
        return -1;
    text = TrimBlanks(line.substr(2));
    return line[0] - 'A';
}

// Matches "ANSWER:" in either case, folding ASCII letters only. `letter` gets whatever follows,
// trimmed but unchecked and with its case kept; ReadAiken judges it.
bool AnswerLine(std::string_view line, std::string_view& letter) {
    if (line.size() < 7)
        return false;
    std::string head(line.substr(0, 7));
    for (char& ch : head) {
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 'a' + 'A');
    }
    if (head != "ANSWER:")
        return false;
    letter = TrimBlanks(line.substr(7));
    return true;
}

}  // namespace

// Walks the lines with at most one question open. The first non-empty line opens it, whatever it
// looks like; an answer line, an empty line after options or the end of the file closes it.
// Refused questions are returned too, carrying their problems.
QuizRead ReadAiken(std::string_view bytes) {
    QuizRead read;
    std::string text;
    if (!DecodeQuizFile(bytes, text, read))
        return read;
    // The lines are views into `text`, so `text` must stay unchanged until the walk ends.
    const std::vector<std::string_view> lines = SplitAnyLines(text);

    std::optional<QuizQuestion> open;
    std::int64_t letters = 0;  // options seen in the open question
    const auto fail = [&](std::string why) {
        if (open) {
            open->problems.push_back(std::move(why));
        }
    };
    const auto close = [&] {
        if (open) {
            if (open->problems.empty())
                open->problems.push_back("нет строки «ANSWER: буква» с правильным ответом");
            read.questions.push_back(*std::move(open));
            // Moving the question out leaves the optional engaged; without the reset the next line
            // would go on in the emptied question.
            open.reset();
        }
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = TrimBlanks(lines[i]);
        const auto number = static_cast<std::int64_t>(i + 1);
        if (line.empty()) {
            // An empty line between a question and its options is no break in Aiken.
            if (open && letters > 0)
                fail("вопрос кончается без строки «ANSWER: буква»");
            if (open && letters > 0)
                close();
            continue;
        }
        if (!open) {
            open.emplace();
            open->line = number;
            open->text = std::string(line);
            letters = 0;
            continue;
        }
        std::string_view optionText;
        std::string_view letter;
        if (AnswerLine(line, letter)) {
            // The order of the checks picks the message. With three options "ANSWER: D" gives 3 >=
            // 3 and is refused for its letter; with five options "ANSWER: B" passes that test and
            // is refused for the count. A small "b" is 33 places past "A", so it is refused as
            // well.
            if (letters == 0) {
                fail("нет вариантов ответа «A. …»");
            } else if (letter.size() != 1 || letter[0] < 'A' || letter[0] - 'A' >= letters) {
                fail("в строке «ANSWER: " + std::string(letter) +
                     "» нет буквы одного из вариантов ответа");
            } else if (letters != 4) {
                fail(Plural(letters, "вариант ответа", "варианта ответа", "вариантов ответа") +
                     ", а в файле задания их ровно четыре");
            } else {
                // The index is in range: each option adds one answer and one to `letters`, and the
                // letter was checked against `letters`. The options keep the file's order.
                open->answers[static_cast<std::size_t>(letter[0] - 'A')].right = true;
                read.questions.push_back(*std::move(open));
                open.reset();
                continue;
            }
            open->answers.clear();
            read.questions.push_back(*std::move(open));
            open.reset();
            continue;
        }
        const int option = OptionOf(line, optionText);
        if (option >= 0) {
            // Compared with the count so far, not with the previous letter: A, C, D reports C (2
            // against 1) and D (3 against 2).
            if (option != letters)
                fail("варианты ответа идут не по порядку букв A, B, C, D");
            open->answers.push_back({std::string(optionText), false});
            ++letters;
            continue;
        }
        if (letters == 0) {
            // A second line before the options: the question breaks its line.
            open->text += '\n';
            open->text += line;
            continue;
        }
        // The question stays open, so the lines after this one still belong to it until its answer
        // line or an empty line.
        fail("строка " + std::to_string(number) +
             " — не вариант ответа «A. …» и не «ANSWER: буква» (варианты пишутся латинскими "
             "буквами)");
    }
    if (open)
        fail("файл кончается посреди вопроса");
    close();
    // A question with misordered options can still pass the answer line with four of them, for
    // example A, C, B, D. Clearing here leaves no answers on any question that has a problem.
    for (QuizQuestion& question : read.questions) {
        if (!question.problems.empty())
            question.answers.clear();
    }
    return read;
}

// Writes the questions one by one; one that can't be written becomes an error finding and the rest
// go on, still numbered by their place in the task.
QuizWritten WriteAiken(const std::vector<TaskQuestion>& questions) {
    QuizWritten out;
    for (std::size_t i = 0; i < questions.size(); ++i) {
        const TaskQuestion& q = questions[i];
        const auto number = static_cast<std::int32_t>(i + 1);
        if (auto blanks = BlankWarning(q, number, "Aiken", false))
            out.findings.push_back(*std::move(blanks));
        const std::string where = "Вопрос " + std::to_string(number) + ": ";
        // A field of blanks alone counts as empty, as the text is written trimmed.
        bool empty = TrimBlanks(q[TaskField::Question]).empty();
        for (TaskField f :
             {TaskField::Correct, TaskField::Wrong1, TaskField::Wrong2, TaskField::Wrong3})
            empty = empty || TrimBlanks(q[f]).empty();
        if (empty) {
            out.findings.push_back({Severity::Error, number, TaskLineOf(number),
                                    where + "пустой вопрос или ответ нельзя записать в формате "
                                            "Aiken; вопрос не перенесён."});
            continue;
        }
        // Only a warning: the question is still written, without its picture.
        if (!q[TaskField::Picture].empty()) {
            out.findings.push_back({Severity::Warning, number, TaskLineOf(number) + 5,
                                    where + "рисунок «" + q[TaskField::Picture] +
                                        "» в формат Aiken не переносится: в нём нет рисунков."});
        }
        out.bytes += std::string(TrimBlanks(q[TaskField::Question])) + "\r\n";
        const char letters[] = "ABCD";
        int k = 0;
        for (TaskField f :
             {TaskField::Correct, TaskField::Wrong1, TaskField::Wrong2, TaskField::Wrong3}) {
            out.bytes += letters[k++];
            out.bytes += ". " + std::string(TrimBlanks(q[f])) + "\r\n";
        }
        // The correct answer is written first, so the letter is the same for every question. The
        // empty line sets the next question apart.
        out.bytes += "ANSWER: A\r\n\r\n";
    }
    return out;
}

}  // namespace teaching
