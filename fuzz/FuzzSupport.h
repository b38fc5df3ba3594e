// What the fuzz targets share: a check that stops the run with a message, a results share of the
// process's own in a temporary folder, and a view that checks what it is asked to show.
#pragma once

#include <dirent.h>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "engine/QuestionStore.h"
#include "platform/CodePage.h"
#include "platform/Errors.h"
#include "tests/support/NullView.h"
#include "tests/support/TempDir.h"

// A broken promise: libFuzzer keeps the input that led here.
#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (false)

namespace fuzz {

// The names in a folder, without "." and "..".
inline std::set<std::string> Entries(const std::string& folder);

// A temporary folder of this process (in memory when the machine has /dev/shm, so that saves do
// not wait for a disk) holding <root>/net/teacher/сеть/<class>. It also notes what the current
// folder holds, so that a stray relative path shows.
class Workspace {
  public:
    explicit Workspace(const std::string& klass)
        : folder_(testsupport::TempDir::Place::Memory),
          root(folder_.Path()),
          net(root + "/net"),
          share(net + "/teacher/сеть"),
          classFolder(klass.empty() ? share : share + "/" + klass) {
        std::filesystem::create_directories(classFolder);
        currentFolder = Entries(".");
    }

    // True when the current folder holds what it held at the start.
    bool CurrentFolderUntouched() const { return Entries(".") == currentFolder; }

  private:
    testsupport::TempDir folder_;

  public:
    std::string root, net, share, classFolder;
    std::set<std::string> currentFolder;
};

inline std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.insert(name);
    }
    return names;
}

// Keeps the last question and answers shown, and shows nothing else; a picture whose path holds a
// '!' fails to load. Every text must be UTF-8, unless the task says it is UTF-8 (by its byte-order
// mark) and is not.
class CheckingView : public testsupport::NullView {
  public:
    bool trustMark = false;
    std::string question;
    std::string answers[engine::kAnswerCount];
    std::string notice;
    int pictures = 0;
    int saveButtons = 0;

    void ShowQuestionText(const std::string& text) override { question = Checked(text); }
    void ShowAnswer(int n, const std::string& text) override {
        FUZZ_CHECK(n >= 1 && n <= engine::kAnswerCount);
        answers[n - 1] = Checked(text);
    }
    void ShowPicture(const engine::PictureFile& picture) override {
        FUZZ_CHECK(!picture.path.empty());
        Checked(picture.name);
        ++pictures;
        if (picture.path.find('!') != std::string::npos)
            throw platform::EInvalidGraphic("Bitmap image is not valid");
    }
    void ShowResultLine(const std::string& text) override { Checked(text); }
    void ShowStatistics(const std::string& text) override { Checked(text); }
    void ShowErrorList(const std::vector<std::string>& texts) override {
        for (const auto& text : texts)
            Checked(text);
    }
    void ShowSaveButton() override { ++saveButtons; }
    void ShowNotice(const std::string& text) override { notice = text; }

  private:
    const std::string& Checked(const std::string& text) const {
        FUZZ_CHECK(trustMark || platform::IsValidUtf8(text));
        return text;
    }
};

}  // namespace fuzz
