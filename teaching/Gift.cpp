// GIFT, its multiple-choice questions: "::title:: text {=right ~wrong ~wrong ~wrong}", the
// answers on one line or on lines of their own, questions apart by empty lines, "//" comment
// lines, "\~ \= \# \{ \} \: \\" for the characters themselves and "\n" for a line break,
// "[html]" and the other text formats in front of the text, "#feedback" after an answer.
#include <cstdlib>
#include <utility>

#include "teaching/Quiz.h"

namespace teaching {

namespace {

// A character of the question with whether it was escaped.
struct Char {
    // The character after unescaping: for the pair "\n" it is a real line break, for "\=" just
    // "=".
    char ch;
    // Set for a character that came from a backslash pair. Is() refuses such characters, so an
    // escaped "=" or "}" stays text and never ends an answer or a block.
    bool escaped;
};

// Resolves the backslash pairs in one pass, before any parsing, and keeps a flag per character so
// the parser can still tell markup from text. A backslash before any other character, or at the
// very end, stays as an ordinary character: "\d" gives two entries, "\=" gives one.
std::vector<Char> Unescape(std::string_view text) {
    std::vector<Char> out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[i + 1];
            if (next == 'n') {
                out.push_back({'\n', true});
                ++i;
                continue;
            }
            if (std::string_view("~=#{}:\\").find(next) != std::string_view::npos) {
                out.push_back({next, true});
                ++i;
                continue;
            }
        }
        out.push_back({text[i], false});
    }
    return out;
}

// Joins the characters from `from` up to but not including `to` and drops the escape flags, so
// markup must be located before this is called. `to` may lie past the end, which lets callers ask
// for a fixed length without checking; an empty or reversed range gives an empty string.
std::string Plain(const std::vector<Char>& chars, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to && i < chars.size(); ++i)
        out += chars[i].ch;
    return out;
}

// True only for an unescaped `ch`. An index past the end gives false, so the parser can look one
// character ahead without a bounds check.
bool Is(const std::vector<Char>& chars, std::size_t i, char ch) {
    return i < chars.size() && !chars[i].escaped && chars[i].ch == ch;
}

// The text of a question or an answer as the pupil sees it in the block's text format.
std::string Shown(std::string text, bool html, std::vector<std::string>& problems) {
    if (html) {
        std::vector<std::string> images;
        text = HtmlToPlain(text, &images, problems);
        if (!images.empty())
            problems.push_back("в тексте рисунок, а рисунки в GIFT не переносятся");
        return text;
    }
    return std::string(TrimBlanks(text));
}

// Reads one block from left to right with `i`: optional title, optional format, question text,
// then the answers between the brackets. A block that has brackets but is not a usable
// multiple-choice question is still added to `read.questions`, with the reasons in its `problems`;
// a block without an opening bracket becomes only a finding, and a category line leaves nothing.
void ParseBlock(std::string_view block, std::int64_t line, QuizRead& read) {
    const std::vector<Char> chars = Unescape(block);
    std::size_t i = 0;
    while (i < chars.size() && (chars[i].ch == ' ' || chars[i].ch == '\t' || chars[i].ch == '\n'))
        ++i;
    if (Plain(chars, i, i + 9) == "$CATEGORY")
        return;  // where the questions go in a web system's bank, no question
    QuizQuestion question;
    question.line = line;
    // The title is skipped, not kept. For "::Sum:: 2+2" the search stops at index 5 and `i`
    // becomes 7. Without closing colons `i` ends up past the end; the loops below then do nothing
    // and the block is reported as text without answers.
    if (Is(chars, i, ':') && Is(chars, i + 1, ':')) {
        std::size_t e = i + 2;
        while (e < chars.size() && !(Is(chars, e, ':') && Is(chars, e + 1, ':')))
            ++e;
        i = e + 2;
    }
    while (i < chars.size() && (chars[i].ch == ' ' || chars[i].ch == '\t' || chars[i].ch == '\n'))
        ++i;
    bool html = false;
    // A bracket counts as a format only when it closes nearby and holds one of the four known
    // names; otherwise `i` stays put and the bracket remains part of the question. In "[html]2+2"
    // the name is "html" and the text starts at index 6. Only "html" switches on the conversion in
    // Shown.
    if (Is(chars, i, '[')) {
        std::size_t e = i + 1;
        while (e < chars.size() && !Is(chars, e, ']') && e - i < 20)
            ++e;
        const std::string format = Plain(chars, i + 1, e);
        if (e < chars.size() &&
            (format == "html" || format == "moodle" || format == "plain" || format == "markdown")) {
            html = format == "html";
            i = e + 1;
        }
    }
    std::size_t open = i;
    while (open < chars.size() && !Is(chars, open, '{'))
        ++open;
    if (open >= chars.size()) {
        read.findings.push_back({Severity::Error, 0, line,
                                 "Текст без ответов в фигурных скобках «{…}»: это не вопрос; он не "
                                 "перенесён."});
        return;
    }
    std::size_t close = open + 1;
    while (close < chars.size() && !Is(chars, close, '}'))
        ++close;
    question.text = Shown(Plain(chars, i, open), html, question.problems);
    // The question is kept with its problem, so that its text and line can still be shown.
    if (close >= chars.size()) {
        question.problems.push_back("нет закрывающей скобки «}» после ответов");
        read.questions.push_back(std::move(question));
        return;
    }
    if (!TrimBlanks(Plain(chars, close + 1, chars.size())).empty()) {
        question.problems.push_back(
            "после ответов «{…}» текст продолжается: это вопрос с пропуском в тексте");
    }
    std::size_t a = open + 1;
    while (a < close && (chars[a].ch == ' ' || chars[a].ch == '\t' || chars[a].ch == '\n'))
        ++a;
    const std::string body = std::string(TrimBlanks(Plain(chars, a, close)));
    // The empty case has to come first: once `body` is known to be non-empty, `a` is below `close`
    // and chars[a] below is a valid index.
    if (body.empty()) {
        question.problems.push_back("ответов нет: это вопрос с ответом своими словами");
    } else if (!chars[a].escaped && chars[a].ch == '#') {
        question.problems.push_back("это вопрос с ответом числом");
    } else if (body == "T" || body == "F" || body == "TRUE" || body == "FALSE") {
        question.problems.push_back("это вопрос «верно или неверно»");
    } else if (!Is(chars, a, '=') && !Is(chars, a, '~')) {
        question.problems.push_back("ответы в скобках «{…}» не начинаются знаком «=» или «~»");
    }
    // Any problem so far, including one that Shown added for the question text, ends the parsing
    // here. The loop below depends on this: it may assume that `a` stands on an unescaped "=" or
    // "~".
    if (!question.problems.empty()) {
        read.questions.push_back(std::move(question));
        return;
    }
    bool anyWrong = false;
    while (a < close) {
        // Each pass starts on an answer's sign and ends on the next sign or on `close`. The search
        // for `e` begins one past the sign, so the loop moves on even when an answer is empty.
        const bool right = chars[a].ch == '=';
        anyWrong = anyWrong || !right;
        std::size_t e = a + 1;
        // `close` doubles as "no feedback seen", so only the first "#" cuts the answer. In "~5#no
        // =4" the first answer's text is "5", while `e` still runs on to the "=".
        std::size_t feedback = close;
        while (e < close && !Is(chars, e, '=') && !Is(chars, e, '~')) {
            if (Is(chars, e, '#') && feedback == close)
                feedback = e;
            ++e;
        }
        std::string text = Plain(chars, a + 1, std::min(e, feedback));
        bool isRight = right;
        // "~%50%text": a share of the mark; only all or nothing fits a task file. A "%" not
        // followed by a number and a "%" is text.
        if (!text.empty() && text[0] == '%') {
            // For "%50%text" `end` is 3, the weight is "50", and erasing four characters leaves
            // "text". The weight must follow the sign directly; after a space it is read as text.
            const std::size_t end = text.find('%', 1);
            const std::string weight =
                end == std::string::npos ? std::string() : text.substr(1, end - 1);
            char* stop = nullptr;
            const double share = std::strtod(weight.c_str(), &stop);
            // An empty weight would pass the `*stop` test, so it is excluded first. The character
            // check then turns away forms strtod accepts but a share does not use, such as "1e2",
            // "inf" or a leading space.
            const bool number = !weight.empty() && *stop == '\0' &&
                                weight.find_first_not_of("-0123456789.") == std::string::npos;
            if (number) {
                text.erase(0, end + 1);
                // The weight overrides the sign: "~%100%" is right, "=%0%" and "~%-50%" are wrong.
                // Anything in between, such as 50, makes the whole question a problem.
                if (share >= 99.99)
                    isRight = true;
                else if (share <= 0.001)
                    isRight = false;
                else
                    question.problems.push_back("ответ «" + std::string(TrimBlanks(text)) +
                                                "» даёт часть оценки (" + weight + " %)");
            }
        }
        if (right && text.find("->") != std::string::npos)
            question.problems.push_back("это вопрос на соответствие («->»)");
        question.answers.push_back({Shown(std::move(text), html, question.problems), isRight});
        a = e;
    }
    // `anyWrong` follows the signs, not the weights, so a "~%100%" answer is enough to avoid this
    // message. It is added only when nothing else was found.
    if (!anyWrong && question.problems.empty())
        question.problems.push_back("нет ни одного ответа «~»: это вопрос с вводом ответа");
    read.questions.push_back(std::move(question));
}

// Escapes what GIFT gives a meaning to; a text never holds a line break here.
std::string Escape(std::string_view text) {
    // The characters match the set Unescape knows, so what is escaped here reads back unchanged.
    // The backslash has to be among them: a text with a backslash followed by "n" would otherwise
    // come back with a line break.
    std::string out;
    for (const char ch : text) {
        if (std::string_view("~=#{}:\\").find(ch) != std::string_view::npos)
            out += '\\';
        out += ch;
    }
    return out;
}

}  // namespace

// Collects lines into blocks and hands each to ParseBlock with the number of its first line. If
// decoding fails, `read` is returned without any parsing.
QuizRead ReadGift(std::string_view bytes) {
    QuizRead read;
    std::string text;
    if (!DecodeQuizFile(bytes, text, read))
        return read;
    const std::vector<std::string_view> lines = SplitAnyLines(text);
    std::string block;
    std::int64_t start = 0;
    // Parses the collected block, if there is one, and resets `block` and `start` together, since
    // `start` at 0 is how the loop below knows that the next line opens a new block.
    const auto flush = [&] {
        if (!TrimBlanks(block).empty())
            ParseBlock(block, start, read);
        block.clear();
        start = 0;
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const std::string_view trimmed = TrimBlanks(line);
        // A comment line is dropped before the empty-line test, so a comment in the middle of a
        // question does not split it.
        if (trimmed.starts_with("//"))
            continue;
        if (trimmed.empty()) {
            flush();
            continue;
        }
        if (start == 0)
            start = static_cast<std::int64_t>(i + 1);
        else
            block += '\n';
        block += line;
    }
    // The last block may end with the file instead of an empty line.
    flush();
    return read;
}

// Writes every question, even one with a warning; the findings only tell what is lost or blank.
QuizWritten WriteGift(const std::vector<TaskQuestion>& questions) {
    QuizWritten out;
    for (std::size_t i = 0; i < questions.size(); ++i) {
        const TaskQuestion& q = questions[i];
        const auto number = static_cast<std::int32_t>(i + 1);
        if (auto blanks = BlankWarning(q, number, "GIFT", false))
            out.findings.push_back(*std::move(blanks));
        if (!q[TaskField::Picture].empty()) {
            out.findings.push_back({Severity::Warning, number, TaskLineOf(number) + 5,
                                    "Вопрос " + std::to_string(number) + ": рисунок «" +
                                        q[TaskField::Picture] +
                                        "» в формат GIFT не переносится: возьмите Moodle XML."});
        }
        // A text that starts like a format ("[html]") says it is plain text first.
        const std::string_view plain =
            TrimBlanks(q[TaskField::Question]).starts_with('[') ? "[plain]" : "";
        // The title is the question's number. The format prefix stays outside Escape, which leaves
        // "[" alone; ParseBlock then takes "[plain]" as the format and the question's own bracket
        // as text.
        out.bytes += "::" + std::to_string(number) + ":: " + std::string(plain) +
                     Escape(q[TaskField::Question]) + " {\r\n\t=" + Escape(q[TaskField::Correct]) +
                     "\r\n";
        for (TaskField f : {TaskField::Wrong1, TaskField::Wrong2, TaskField::Wrong3})
            out.bytes += "\t~" + Escape(q[f]) + "\r\n";
        // The empty line ends the block; without it the next question would run on as text after
        // the bracket.
        out.bytes += "}\r\n\r\n";
    }
    return out;
}

}  // namespace teaching
