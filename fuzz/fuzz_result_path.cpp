// An arbitrary class and name through ResultFilePath and the checks of SaveResult, then, when
// they are accepted, through a real save into a share in a temporary folder. Checked: a refusal
// is "Invalid filename" (3) or a path too long (206) exactly when the rules say so; an accepted
// pair is two single folder entries, and the save writes <share>/<class>/<name>.txt and nothing
// anywhere else.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdint>
#include <string>

#include "engine/Engine.h"
#include "engine/ResultReport.h"
#include "fuzz/FuzzSupport.h"
#include "tests/support/ResultNames.h"

namespace {

template <class Step>
int CodeOf(Step&& step) {
    try {
        step();
    } catch (const platform::EInOutError& e) {
        FUZZ_CHECK(e.what() == platform::InOutErrorText(e.Code()));
        return e.Code();
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::Workspace workspace("");
    FuzzedDataProvider provider(data, size);
    const engine::Settings settings{workspace.net, "teacher"};
    const std::string klass = provider.ConsumeRandomLengthString(600);
    const std::string name = provider.ConsumeRemainingBytesAsString();

    const std::string path = engine::ResultFilePath(settings, klass, name);
    FUZZ_CHECK(path == workspace.share + "/" + klass + "/" + name + ".txt");
    const int check = CodeOf([&] { engine::CheckResultNames(settings, klass, name); });
    FUZZ_CHECK(check == testsupport::ExpectedNameCheck(klass, name));
    if (check != 0)
        return 0;
    // Accepted: the class and the file name are each one entry of a folder.
    for (const std::string& entry : {klass, name + ".txt"}) {
        FUZZ_CHECK(entry.find('/') == std::string::npos);
        FUZZ_CHECK(entry.find('\0') == std::string::npos);
        FUZZ_CHECK(entry != "." && entry != "..");
    }
    if (klass.size() > 255)
        return 0;  // no folder can have that name

    // The real save, into a class folder made for it.
    const std::string folder = workspace.share + "/" + klass;
    FUZZ_CHECK(::mkdir(folder.c_str(), 0755) == 0);
    fuzz::CheckingView view;
    engine::Engine engine(view, settings);
    engine.SetStudentClass(klass);
    engine.SetStudentName(name);
    const int saved = CodeOf([&] { engine.SaveResult(); });
    FUZZ_CHECK(saved == (name.size() + 4 > 255 ? 206 : 0));
    FUZZ_CHECK(fuzz::Entries(workspace.share) == std::set<std::string>{klass});
    if (saved == 0) {
        FUZZ_CHECK(fuzz::Entries(folder) == std::set<std::string>{name + ".txt"});
        FUZZ_CHECK(testsupport::ReadFile(path) ==
                   "\r\n");  // no test was taken: an empty result line
        FUZZ_CHECK(::unlink(path.c_str()) == 0);
    }
    FUZZ_CHECK(fuzz::Entries(folder).empty());
    FUZZ_CHECK(::rmdir(folder.c_str()) == 0);
    FUZZ_CHECK(workspace.CurrentFolderUntouched());
    FUZZ_CHECK(fuzz::Entries(workspace.net) == std::set<std::string>{"teacher"});
    return 0;
}
