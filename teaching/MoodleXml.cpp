// Moodle XML, its "multichoice" questions, through libxml2. A file to import comes from outside:
// it is parsed without the network, without loading or expanding any DTD, and a file that
// declares one at all is refused (an entity declared there could grow a few bytes into
// gigabytes when its text is taken).
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <memory>
#include <utility>

#include "teaching/Quiz.h"

namespace teaching {

namespace {

// libxml2 objects have their own free functions, so these deleters let unique_ptr release them on
// every return and throw.
struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct ContextFree {
    void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

// libxml2 keeps its text as unsigned bytes of UTF-8; these two only change the pointer's type and
// copy nothing.
const char* Chars(const xmlChar* text) {
    return reinterpret_cast<const char*>(text);
}
const xmlChar* XmlChars(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

// Accepts null, and passes over the text nodes that the line breaks between elements turn into.
bool Named(const xmlNode* node, const char* name) {
    return node != nullptr && node->type == XML_ELEMENT_NODE &&
           xmlStrEqual(node->name, XmlChars(name));
}

// Looks at direct children only and returns the first match. A null node gives null, so calls can
// be chained without a test between them.
const xmlNode* Child(const xmlNode* node, const char* name) {
    for (const xmlNode* child = node == nullptr ? nullptr : node->children; child != nullptr;
         child = child->next) {
        if (Named(child, name))
            return child;
    }
    return nullptr;
}

std::string Content(const xmlNode* node) {
    if (node == nullptr)
        return {};
    // Joins the text of everything below the node, CDATA included, into a new buffer that must be
    // freed here.
    xmlChar* text = xmlNodeGetContent(node);
    std::string out = text == nullptr ? std::string() : std::string(Chars(text));
    xmlFree(text);
    return out;
}

// A missing attribute and an empty one both come back as an empty string.
std::string Attribute(const xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, XmlChars(name));
    std::string out = value == nullptr ? std::string() : std::string(Chars(value));
    xmlFree(value);
    return out;
}

// "%20" and the like in a picture's address, as the web system writes its file names.
std::string UrlDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto hex = [](char ch) {
            return ch >= '0' && ch <= '9'   ? ch - '0'
                   : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                   : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                            : -1;
        };
        // Only a "%" with two hex digits after it is decoded: "a%20b" becomes "a b", while "100%"
        // stays as it is.
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 &&
            hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            // Skips the two digits; the loop's own step passes the "%".
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The text of an element with a "format" (questiontext, answer) as the pupil would read it.
std::string ShownText(const xmlNode* node, std::vector<std::string>* images,
                      std::vector<std::string>& problems) {
    const std::string format = Attribute(node, "format");
    const std::string text = Content(Child(node, "text"));
    // An element without a format is read as HTML; any other format is taken as plain text and
    // only trimmed.
    if (format == "html" || format.empty())
        return HtmlToPlain(text, images, problems);
    return std::string(TrimBlanks(text));
}

// Ends in one of three ways: nothing for a category, a finding for another type, or a question
// added to read. Troubles inside a multichoice question go into its own problems list and do not
// drop it.
void ReadQuestion(const xmlNode* node, QuizRead& read) {
    const auto line = static_cast<std::int64_t>(xmlGetLineNo(node));
    const std::string type = Attribute(node, "type");
    // A category entry only names the group for the questions after it, so it is skipped without a
    // finding.
    if (type == "category")
        return;
    if (type != "multichoice") {
        read.findings.push_back(
            {Severity::Error, 0, line,
             "Вопрос типа «" + type + "» — не выбор одного ответа из четырёх; он не перенесён."});
        return;
    }
    QuizQuestion question;
    question.line = line;
    const xmlNode* text = Child(node, "questiontext");
    std::vector<std::string> images;
    question.text = ShownText(text, &images, question.problems);
    // With several pictures none is chosen: the question goes on without an embedded one.
    if (images.size() > 1)
        question.problems.push_back("в вопросе " + std::to_string(images.size()) +
                                    " рисунка, а в файле задания у вопроса один");
    if (images.size() == 1) {
        // Moodle writes this mark in place of the address of a file stored inside the question
        // itself.
        constexpr std::string_view kPlugin = "@@PLUGINFILE@@/";
        const std::string& source = images.front();
        if (!source.starts_with(kPlugin)) {
            question.problems.push_back("рисунок «" + source +
                                        "» не вложен в файл, а лежит по ссылке");
        } else {
            // The address is percent-encoded but the file's name attribute is not, so it is
            // decoded before comparing.
            const std::string wanted = UrlDecoded(source.substr(kPlugin.size()));
            const xmlNode* file = nullptr;
            for (const xmlNode* child = text->children; child != nullptr; child = child->next) {
                // The full path wins: for "@@PLUGINFILE@@/img/a%201.png" the wanted text is "img/a
                // 1.png", and a file with path "/img/" and name "a 1.png" joins to "/img/a 1.png".
                // There is no break, so a full match found later replaces one made by name alone.
                if (Named(child, "file") &&
                    Attribute(child, "path") + Attribute(child, "name") == "/" + wanted) {
                    file = child;
                }
                // A match by name alone is the fallback, for a file element without a path for
                // example, and does not displace a file already found.
                if (Named(child, "file") && file == nullptr && Attribute(child, "name") == wanted)
                    file = child;
            }
            if (file == nullptr) {
                question.problems.push_back("рисунка «" + wanted + "» нет в файле");
            } else {
                // Bad base64 and a picture over the limit both come back as no value, so one
                // message covers the two.
                std::optional<std::string> bytes = DecodeBase64(Content(file), kMaxEmbeddedPicture);
                if (!bytes)
                    question.problems.push_back("рисунок «" + wanted +
                                                "» испорчен или больше 8 МБ");
                else
                    question.embedded = EmbeddedPicture{wanted, *std::move(bytes)};
            }
        }
    }
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (!Named(child, "answer"))
            continue;
        const std::string fraction = Attribute(child, "fraction");
        char* end = nullptr;
        const double share = std::strtod(fraction.c_str(), &end);
        QuizAnswer answer;
        // Read before the fraction is judged, since the messages below quote the answer's text.
        answer.text = ShownText(child, nullptr, question.problems);
        // The whole attribute must be a number: end at the start means nothing was parsed, and
        // anything left after it, as in "50%", is refused too.
        if (end == fraction.c_str() || *end != '\0') {
            // The answer is still added below, as a wrong one, so the question keeps all its
            // answers.
            question.problems.push_back("у ответа «" + answer.text + "» нет доли оценки");
        } else if (share >= 99.99) {
            // The margins absorb rounding in the file: "100" is right, "33.333" is reported as a
            // part of the mark, and "0" or "-25" passes as plainly wrong.
            answer.right = true;
        } else if (share > 0.001) {
            question.problems.push_back("ответ «" + answer.text + "» даёт часть оценки (" +
                                        fraction + " %)");
        }
        question.answers.push_back(std::move(answer));
    }
    // Neither the number of answers nor the number of right ones is checked here; the question is
    // passed on with whatever was collected.
    read.questions.push_back(std::move(question));
}

xmlNode* TextChild(xmlNode* parent, const char* name, const std::string& text) {
    // xmlNewTextChild escapes "&" and "<" itself, while xmlNewChild expects content that is
    // already escaped. Texts from a task must therefore go through here.
    return xmlNewTextChild(parent, nullptr, XmlChars(name), XmlChars(text.c_str()));
}

// An element holding one <text>, with a format.
xmlNode* Formatted(xmlNode* parent, const char* name, const char* format, const std::string& text) {
    // The new element is returned so that the caller can add more to it, such as a fraction, a
    // feedback or a picture's file.
    xmlNode* node = xmlNewChild(parent, nullptr, XmlChars(name), nullptr);
    xmlNewProp(node, XmlChars("format"), XmlChars(format));
    TextChild(node, "text", text);
    return node;
}

// At most `letters` characters of UTF-8 `text`.
std::string Shortened(std::string_view text, std::size_t letters) {
    // i counts bytes and n characters. Cutting by bytes alone could split a letter and leave
    // invalid UTF-8.
    std::size_t i = 0;
    std::size_t n = 0;
    while (i < text.size() && n < letters) {
        ++i;
        // Bytes of the form 10xxxxxx continue a character, so they are taken along with its first
        // byte: "Дом" cut to 2 letters stops at byte 4 and gives "До…".
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            ++i;
        ++n;
    }
    // The ellipsis is added only when something was cut, and comes on top of the limit.
    return i < text.size() ? std::string(text.substr(0, i)) + "…" : std::string(text);
}

}  // namespace

// A file that fails as a whole gives one finding and no questions. Otherwise each question is
// judged on its own, and one that is refused does not stop those after it.
QuizRead ReadMoodleXml(std::string_view bytes) {
    QuizRead read;
    const std::unique_ptr<xmlParserCtxt, ContextFree> context(xmlNewParserCtxt());
    if (!context)
        throw std::bad_alloc();
    // No entity substitution, no DTD loaded, no network; libxml2's own limits on a text's size.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    // Recovery is not among the options, so a file that is not well formed gives no document at
    // all rather than the part before the error.
    const Doc doc(xmlCtxtReadMemory(context.get(), bytes.data(), static_cast<int>(bytes.size()),
                                    "quiz.xml", nullptr, options));
    if (!doc) {
        // The error belongs to the context, so its message is copied while the context is still
        // alive.
        const xmlError* error = xmlCtxtGetLastError(context.get());
        std::string message = error != nullptr && error->message != nullptr
                                  ? std::string(TrimBlanks(error->message))
                                  : std::string("неизвестная ошибка");
        read.findings.push_back(
            {Severity::Error, 0, error != nullptr ? error->line : 0,
             "Файл не читается как XML (" + message + "); ни один вопрос не перенесён."});
        return read;
    }
    // This must come before any text is taken, because xmlNodeGetContent would expand the entities
    // a DTD declares.
    if (doc->intSubset != nullptr || doc->extSubset != nullptr) {
        read.findings.push_back(
            {Severity::Error, 0, 1,
             "В файле есть объявление <!DOCTYPE …>, которого в файлах Moodle XML не бывает: "
             "такой файл не читается; ни один вопрос не перенесён."});
        return read;
    }
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!Named(root, "quiz")) {
        read.findings.push_back({Severity::Error, 0, root != nullptr ? xmlGetLineNo(root) : 1,
                                 "Это не файл Moodle XML: в нём нет элемента <quiz>; ни один "
                                 "вопрос не перенесён."});
        return read;
    }
    // Only direct children of <quiz> are read; other elements there are passed over silently.
    for (const xmlNode* node = root->children; node != nullptr; node = node->next) {
        if (Named(node, "question"))
            ReadQuestion(node, read);
    }
    return read;
}

QuizWritten WriteMoodleXml(const std::vector<TaskQuestion>& questions,
                           const PictureSource* pictures) {
    QuizWritten out;
    const Doc doc(xmlNewDoc(XmlChars("1.0")));
    xmlNode* quiz = xmlNewNode(nullptr, XmlChars("quiz"));
    // From here the document owns the tree: every node added below is freed together with it.
    xmlDocSetRootElement(doc.get(), quiz);
    for (std::size_t i = 0; i < questions.size(); ++i) {
        const TaskQuestion& q = questions[i];
        // Questions are numbered from 1 in the findings and in the names of untitled questions.
        const auto number = static_cast<std::int32_t>(i + 1);
        if (auto blanks = BlankWarning(q, number, "Moodle XML", true))
            out.findings.push_back(*std::move(blanks));
        xmlNode* node = xmlNewChild(quiz, nullptr, XmlChars("question"), nullptr);
        xmlNewProp(node, XmlChars("type"), XmlChars("multichoice"));
        xmlNode* name = xmlNewChild(node, nullptr, XmlChars("name"), nullptr);
        const std::string title = std::string(TrimBlanks(q[TaskField::Question]));
        TextChild(name, "text",
                  title.empty() ? "Вопрос " + std::to_string(number) : Shortened(title, 60));

        // The markup is kept as text inside <text>, so it is escaped once more on writing: "<p>"
        // stands in the file as "&lt;p&gt;", and a reader gets the HTML back whole.
        std::string html = "<p>" + HtmlEscape(q[TaskField::Question]) + "</p>";
        std::optional<EmbeddedPicture> picture;
        if (!q[TaskField::Picture].empty()) {
            std::string why;
            // Without a source why stays empty, and that is how the warning below knows to say
            // that there is no task folder.
            if (pictures != nullptr)
                picture = pictures->Read(q[TaskField::Picture], why);
            if (!picture) {
                out.findings.push_back({Severity::Warning, number, TaskLineOf(number) + 5,
                                        "Вопрос " + std::to_string(number) + ": рисунок «" +
                                            q[TaskField::Picture] + "» не прочитан (" +
                                            (why.empty() ? "нет папки задания" : why) +
                                            "); вопрос записан без него."});
            } else {
                html += "<p><img src=\"@@PLUGINFILE@@/" + HtmlEscape(picture->name) +
                        "\" alt=\"\"></p>";
            }
        }
        xmlNode* text = Formatted(node, "questiontext", "html", html);
        // The file element goes inside questiontext, beside its <text>, which is where
        // ReadQuestion looks for it. With the path "/" it also meets the full-path match there.
        if (picture) {
            xmlNode* file = TextChild(text, "file", EncodeBase64(picture->bytes));
            xmlNewProp(file, XmlChars("name"), XmlChars(picture->name.c_str()));
            xmlNewProp(file, XmlChars("path"), XmlChars("/"));
            xmlNewProp(file, XmlChars("encoding"), XmlChars("base64"));
        }
        Formatted(node, "generalfeedback", "html", "");
        TextChild(node, "defaultgrade", "1");
        TextChild(node, "penalty", "0");
        TextChild(node, "hidden", "0");
        TextChild(node, "single", "true");
        // The right answer is always written first, so without shuffling its place would give it
        // away.
        TextChild(node, "shuffleanswers", "true");
        TextChild(node, "answernumbering", "abc");
        for (TaskField f :
             {TaskField::Correct, TaskField::Wrong1, TaskField::Wrong2, TaskField::Wrong3}) {
            // Answers are marked as plain text, so unlike the question they are not escaped as
            // HTML.
            xmlNode* answer = Formatted(node, "answer", "plain_text", q[f]);
            // ReadQuestion takes 100 as right and 0 as wrong, so a file written here reads back
            // with the same right answer.
            xmlNewProp(answer, XmlChars("fraction"),
                       XmlChars(f == TaskField::Correct ? "100" : "0"));
            Formatted(answer, "feedback", "html", "");
        }
    }
    xmlChar* bytes = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(doc.get(), &bytes, &size, "UTF-8", 1);
    // The dump reports failure only by leaving the buffer null.
    if (bytes == nullptr)
        throw std::bad_alloc();
    // The size is passed along so that the copy does not depend on a closing zero; the buffer is
    // libxml2's and is freed with xmlFree.
    out.bytes.assign(Chars(bytes), static_cast<std::size_t>(size));
    xmlFree(bytes);
    return out;
}

}  // namespace teaching
