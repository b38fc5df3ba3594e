// The formats' Qt Gui layer: pictures a quiz file carries made into pictures the pupil's window
// shows, a task's metafiles made into PNGs for a web system, and the paper copy's PDF.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "pictures/PictureLoader.h"
#include "teaching/TaskModel.h"
#include "teaching/fit/Paper.h"
#include "tests/support/TempDir.h"
#include "tools/picturegen/picturegen.h"

namespace {

using testsupport::TempDir;

// Drives picture conversion and the paper copy end to end in temporary folders and judges them by
// what comes out: stored files loaded again, PNG bytes decoded by Qt, and PDF text and images
// pulled out with the poppler command-line tools. Inputs are written to the folder before the code
// under test is called, because it looks pictures up there. Output runs a command and PageText
// uses it to get a single page; only the paper copy test needs them, and it is skipped where
// pdftotext is missing.
TEST(PupilPictures, WhatThePupilCannotShowBecomesABitmapThatFits) {
    const TempDir dir;
    teaching::fit::PupilPictureStore store(dir.Path());
    const std::string fits = picturegen::Bmp({100, 50, 24});
    struct Case {
        const char* name;
        std::string bytes;
        const char* stored;
        int width, height;
    };
    // The limit is a box of 353 by 218 with the proportions kept: 800x400 is scaled by 353/800 to
    // 353x176 (176.5 cut down), while 100x436 is bound by its height and becomes 50x218. A
    // metafile keeps its format and is stored under its own name.
    const Case cases[] = {
        {"flag.bmp", fits, "Рисунки/flag.bmp", 100, 50},
        {"photo.png", picturegen::Png(800, 400), "Рисунки/photo.bmp", 353, 176},
        {"tall.png", picturegen::Png(100, 436), "Рисунки/tall.bmp", 50, 218},
        {"wide.bmp", picturegen::Bmp({706, 100, 24}), "Рисунки/wide-2.bmp", 353, 50},
        {"scheme.wmf", picturegen::Wmf({}), "Рисунки/scheme.wmf", 240, 144},
    };
    // A picture of the same name already there stays.
    std::filesystem::create_directory(dir / "Рисунки");
    // This name is taken before wide.bmp is stored, so the scaled picture has to move on to
    // wide-2.bmp.
    testsupport::WriteFile(dir / "Рисунки/wide.bmp", "the teacher's own");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = store.Store({c.name, c.bytes});
        EXPECT_EQ(name, c.stored);
        const QImage shown = pictures::LoadPicture(dir / name);
        EXPECT_EQ(shown.width(), c.width);
        EXPECT_EQ(shown.height(), c.height);
    }
    // A bitmap that already fits is stored byte for byte, not encoded again.
    EXPECT_EQ(testsupport::ReadFile(dir / "Рисунки/flag.bmp"), fits);
    EXPECT_EQ(testsupport::ReadFile(dir / "Рисунки/wide.bmp"), "the teacher's own");
    EXPECT_THROW(store.Store({"text.png", "not a picture"}), teaching::PictureRefused);
}

TEST(WebPictures, MetafilesBecomePngsTheRestStays) {
    const TempDir dir;
    testsupport::WriteFile(dir / "scheme.wmf", picturegen::Wmf({}));
    // The capital extension checks that metafiles are recognised whatever the letter case; only
    // the extension is replaced, giving city.png.
    testsupport::WriteFile(dir / "city.EMF", picturegen::Emf({}));
    testsupport::WriteFile(dir / "flag.bmp", picturegen::Bmp({10, 10, 24}));
    const teaching::fit::WebPictures web(dir.Path(), "/net");
    std::string why;
    // std::pair deduces const char* for both literals, so the two entries have one type and can
    // share a braced list in spite of their different lengths.
    for (const auto& [name, expected] :
         {std::pair{"scheme.wmf", "scheme.png"}, std::pair{"city.EMF", "city.png"}}) {
        const auto picture = web.Read(name, why);
        ASSERT_TRUE(picture) << why;
        EXPECT_EQ(picture->name, expected);
        QImage png;
        // Naming the format makes Qt try the PNG decoder alone, so bytes in another picture format
        // fail here.
        ASSERT_TRUE(png.loadFromData(reinterpret_cast<const uchar*>(picture->bytes.data()),
                                     static_cast<int>(picture->bytes.size()), "PNG"));
        EXPECT_EQ(png.size(), QSize(240, 144));
    }
    const auto bitmap = web.Read("flag.bmp", why);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->bytes, testsupport::ReadFile(dir / "flag.bmp"));
    testsupport::WriteFile(dir / "broken.wmf", "not a metafile");
    EXPECT_FALSE(web.Read("broken.wmf", why));
    EXPECT_EQ(why, "Metafile is not valid.");
    // A missing file gives an empty result, as a broken one does, and not an exception.
    EXPECT_FALSE(web.Read("missing.bmp", why));
}

// What a command prints.
std::string Output(const std::string& command) {
    std::string text;
    // When popen fails the result is an empty string, the same as for a command that prints
    // nothing.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[4096];
        std::size_t got = 0;
        // Each chunk is appended by its length, so the output needs no terminating zero and may be
        // longer than the buffer.
        while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
            text.append(chunk, got);
        pclose(pipe);
    }
    return text;
}

// What pdftotext reads on page `page` of the PDF at `path`.
std::string PageText(const std::string& path, int page) {
    // The same number as first and last page limits the output to that page, and "-" sends it to
    // standard output. Past the last page nothing is printed, which ends the page loop below.
    return Output("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" +
                  path + "' -");
}

// Questions with pictures as tall as the pupil's picture area fill several pages: each is on
// one page whole, its text, its picture and its four answers, and the key has its own pages.
TEST(PaperCopy, NoQuestionIsCutByAPageBreak) {
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pdftotext (Debian package poppler-utils) is not installed";
    const TempDir dir;
    std::filesystem::create_directory(dir / "Рисунки");
    testsupport::WriteFile(dir / "Рисунки/карта.bmp", picturegen::Bmp({353, 218, 24}));
    teaching::TaskModel task;
    constexpr int kQuestions = 24;
    for (int q = 1; q <= kQuestions; ++q) {
        const std::string n = std::to_string(q);
        teaching::TaskQuestion question;
        // The order is text, right answer, three wrong answers, picture. The number in each text
        // lets the page search tell the questions apart.
        question.fields = {
            "Вопрос номер " + n + "?", "верный-" + n, "первый-" + n, "второй-" + n, "третий-" + n,
            "Рисунки/карта.bmp"};
        task.Insert(task.QuestionCount() + 1, question);
    }
    const teaching::fit::PaperCopy paper =
        teaching::fit::MakePaperCopy(task, "Карты", dir.Path(), "/net", 7);
    ASSERT_TRUE(paper.findings.empty());
    testsupport::WriteFile(dir / "paper.pdf", paper.pdf);
    std::vector<std::string> pages;
    // Collects the question pages only: the loop stops at the first page of the key, or at an
    // empty text after the last page.
    for (int page = 1;; ++page) {
        std::string text = PageText(dir / "paper.pdf", page);
        if (text.empty() || text.find("Ключ") != std::string::npos)
            break;
        pages.push_back(std::move(text));
    }
    // With fewer pages there would be too few page breaks for the test to mean anything.
    ASSERT_GE(pages.size(), 3u);
    for (int q = 1; q <= kQuestions; ++q) {
        const std::string n = std::to_string(q);
        SCOPED_TRACE("question " + n);
        int found = 0;
        for (const std::string& text : pages) {
            // The question mark closes the number, so question 1 is not found in the text of
            // question 12. The line break after each answer below does the same.
            if (text.find("Вопрос номер " + n + "?") == std::string::npos)
                continue;
            ++found;
            for (const char* answer : {"верный-", "первый-", "второй-", "третий-"})
                EXPECT_NE(text.find(answer + n + "\n"), std::string::npos) << answer << text;
        }
        EXPECT_EQ(found, 1);
    }
    // Every question's picture is drawn: pdfimages lists one image a question.
    int images = 0;
    // In the table pdfimages prints, the type column reads "image" for a picture; rows of other
    // types, such as masks, are not counted.
    std::istringstream list(Output("pdfimages -list '" + dir / "paper.pdf" + "'"));
    for (std::string line; std::getline(list, line);)
        images += line.find(" image ") != std::string::npos ? 1 : 0;
    EXPECT_EQ(images, kQuestions);
    // A PDF viewer shows the task's title, not the file's name.
    std::istringstream info(Output("pdfinfo '" + dir / "paper.pdf" + "'"));
    std::string title;
    for (std::string line; std::getline(info, line);) {
        // The value starts after "Title:" (6 characters) and its padding. If only blanks follow,
        // find_first_not_of gives npos, and std::min turns that into the line's length, so substr
        // returns an empty string and does not throw.
        if (line.rfind("Title:", 0) == 0)
            title = line.substr(std::min(line.size(), line.find_first_not_of(' ', 6)));
    }
    EXPECT_EQ(title, "Карты");
}

}  // namespace
