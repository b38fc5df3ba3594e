// Folders as the teacher's side reads them: the kinds a listing gives without following links,
// lstat's status, a small file read whole up to its limit, and the owner's name.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Errors.h"
#include "platform/Folders.h"
#include "tests/support/TempDir.h"

namespace {

using platform::EntryKind;
using testsupport::TempDir;
using testsupport::WriteFile;

// The listing is checked against one entry of each kind it tells apart: a file, a folder, a link
// and a FIFO, which stands for everything else. The link points at a folder, so a listing that
// followed it would report Folder instead of Link.
TEST(FoldersTest, AListingGivesEachEntryWithItsKindAndFollowsNoLink) {
    const TempDir dir;
    WriteFile(dir / "файл.txt", "x");
    std::filesystem::create_directory(dir / "папка");
    std::filesystem::create_symlink(dir / "папка", dir / "ссылка");
    ASSERT_EQ(::mkfifo((dir / "канал").c_str(), 0644), 0);
    std::vector<platform::FolderEntry> entries = platform::ListFolder(dir.Path());
    // A directory hands out its entries in no fixed order, so they are sorted before being checked
    // by index. Names compare by their UTF-8 bytes: к (D0 BA), п (D0 BF), с (D1 81), ф (D1 84).
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    // Stops the test here on a wrong count, since the lines below index up to 3. Exactly four also
    // means that "." and ".." are not listed.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].name, "канал");
    EXPECT_EQ(entries[0].kind, EntryKind::Other);
    EXPECT_EQ(entries[1].name, "папка");
    EXPECT_EQ(entries[1].kind, EntryKind::Folder);
    EXPECT_EQ(entries[2].name, "ссылка");
    EXPECT_EQ(entries[2].kind, EntryKind::Link);
    EXPECT_EQ(entries[3].name, "файл.txt");
    EXPECT_EQ(entries[3].kind, EntryKind::File);
    EXPECT_EQ(platform::StatusOf(dir / "ссылка").kind, EntryKind::Link);

    try {
        platform::ListFolder(dir / "нет");
        FAIL() << "a missing folder was listed";
    } catch (const platform::EInOutError& error) {
        EXPECT_EQ(error.Code(), platform::code::kFileNotFound);
    }
}

// The kind as the listing gives it, and where a file system gives none, from a look at the entry
// that follows no link; only then is the entry looked at.
TEST(FoldersTest, AListedKindComesFromTheTypeOrElseFromALook) {
    // Stands for a look at the entry that failed; the kind is then Other rather than an error.
    constexpr std::optional<std::uint32_t> kCannotLook = std::nullopt;
    const struct {
        unsigned char type;
        // Where the type is known, the mode contradicts it on purpose: DT_REG comes with S_IFDIR
        // and must still give File, so a kind wrongly taken from the mode shows up.
        std::optional<std::uint32_t> mode;
        EntryKind kind;
        bool looked;
    } cases[] = {
        {DT_REG, S_IFDIR, EntryKind::File, false},
        {DT_DIR, S_IFREG, EntryKind::Folder, false},
        {DT_LNK, S_IFREG, EntryKind::Link, false},
        {DT_FIFO, S_IFREG, EntryKind::Other, false},
        {DT_SOCK, S_IFREG, EntryKind::Other, false},
        {DT_CHR, S_IFREG, EntryKind::Other, false},
        {DT_BLK, S_IFREG, EntryKind::Other, false},
        {DT_UNKNOWN, S_IFREG | 0644, EntryKind::File, true},
        {DT_UNKNOWN, S_IFDIR | 0755, EntryKind::Folder, true},
        {DT_UNKNOWN, S_IFLNK | 0777, EntryKind::Link, true},
        {DT_UNKNOWN, S_IFIFO | 0644, EntryKind::Other, true},
        {DT_UNKNOWN, S_IFSOCK | 0755, EntryKind::Other, true},
        {DT_UNKNOWN, S_IFCHR | 0666, EntryKind::Other, true},
        {DT_UNKNOWN, kCannotLook, EntryKind::Other, true},
    };
    for (const auto& c : cases) {
        bool looked = false;
        // The look is passed as a callback, which lets the test record whether it was called at
        // all.
        const EntryKind kind = platform::ListedKind(c.type, [&] {
            looked = true;
            return c.mode;
        });
        EXPECT_EQ(kind, c.kind) << int{c.type} << " " << c.mode.value_or(0);
        EXPECT_EQ(looked, c.looked) << int{c.type};
    }
}

// The limit is inclusive: 1000 bytes pass a limit of 1000, while 1001 give nullopt and no
// exception.
TEST(FoldersTest, ASmallFileIsReadWholeUpToItsLimit) {
    const TempDir dir;
    WriteFile(dir / "ровно", std::string(1000, 'a'));
    WriteFile(dir / "больше", std::string(1001, 'a'));
    WriteFile(dir / "пусто", "");
    platform::EntryStatus status;
    EXPECT_EQ(platform::ReadSmallFile(dir / "ровно", 1000, &status), std::string(1000, 'a'));
    EXPECT_EQ(status.size, 1000u);
    EXPECT_EQ(status.kind, EntryKind::File);
    // A file just made by this process belongs to its effective user.
    EXPECT_EQ(status.owner, ::geteuid());
    EXPECT_EQ(platform::ReadSmallFile(dir / "больше", 1000), std::nullopt);
    // An empty file gives an empty string, which is distinct from the nullopt of a file over the
    // limit.
    EXPECT_EQ(platform::ReadSmallFile(dir / "пусто", 1000), std::string());

    // A link, a folder and a FIFO are refused as Windows refuses a folder, and nothing blocks.
    std::filesystem::create_symlink(dir / "ровно", dir / "ссылка");
    std::filesystem::create_directory(dir / "папка");
    // Nobody writes to this FIFO, so a plain blocking open for reading would hang the test.
    ASSERT_EQ(::mkfifo((dir / "канал").c_str(), 0644), 0);
    for (const char* name : {"ссылка", "папка", "канал"}) {
        try {
            platform::ReadSmallFile(dir / name, 1000);
            // Unlike FAIL, this does not leave the test, so the remaining names are still tried.
            ADD_FAILURE() << name << " was read";
        } catch (const platform::EInOutError& error) {
            EXPECT_EQ(error.Code(), platform::code::kAccessDenied) << name;
        }
    }
}

// An open folder lists, looks at and reads its entries by name, as the functions on paths do,
// into a buffer used again from file to file.
TEST(FoldersTest, AnOpenFolderReadsItsEntriesByName) {
    const TempDir dir;
    WriteFile(dir / "ровно", std::string(1000, 'a'));
    WriteFile(dir / "больше", std::string(1001, 'a'));
    WriteFile(dir / "пусто", "");
    WriteFile(dir / "мало", "бв");
    std::filesystem::create_symlink(dir / "ровно", dir / "ссылка");
    std::filesystem::create_directory(dir / "папка");
    ASSERT_EQ(::mkfifo((dir / "канал").c_str(), 0644), 0);
    platform::OpenFolder folder(dir.Path());

    std::vector<std::pair<std::string, EntryKind>> listed;
    for (int time = 0; time < 2; ++time) {  // a second listing lists all again
        // Without this the second pass would hold 14 entries instead of 7.
        listed.clear();
        folder.List(
            [&](std::string_view name, EntryKind kind) { listed.emplace_back(name, kind); });
        std::sort(listed.begin(), listed.end());
        ASSERT_EQ(listed.size(), 7u);
    }
    // Sorted, the seven names are больше, канал, мало, папка, пусто, ровно, ссылка, which gives
    // the indexes used here.
    EXPECT_EQ(listed[0], std::make_pair(std::string("больше"), EntryKind::File));
    EXPECT_EQ(listed[1], std::make_pair(std::string("канал"), EntryKind::Other));
    EXPECT_EQ(listed[3], std::make_pair(std::string("папка"), EntryKind::Folder));
    EXPECT_EQ(listed[6], std::make_pair(std::string("ссылка"), EntryKind::Link));
    EXPECT_EQ(folder.StatusOf("ссылка").kind, EntryKind::Link);
    EXPECT_EQ(folder.StatusOf("ровно").size, 1000u);

    // The buffer starts with old text, so a read that appended instead of replacing would be
    // noticed.
    std::string bytes = "прежнее";
    platform::EntryStatus status;
    EXPECT_TRUE(folder.ReadSmallFile("ровно", 1000, bytes, &status));
    EXPECT_EQ(bytes, std::string(1000, 'a'));
    EXPECT_EQ(status.size, 1000u);
    EXPECT_EQ(status.kind, EntryKind::File);
    // Four bytes after a thousand: any tail left from the longer file would show.
    EXPECT_TRUE(folder.ReadSmallFile("мало", 1000, bytes));
    EXPECT_EQ(bytes, "бв");
    EXPECT_TRUE(folder.ReadSmallFile("пусто", 1000, bytes));
    EXPECT_EQ(bytes, "");
    // The buffer is empty before this call and must be so after it: no part of the 1001 bytes, not
    // even the first 1000, may be left in it.
    EXPECT_FALSE(folder.ReadSmallFile("больше", 1000, bytes));
    EXPECT_EQ(bytes, "");
    for (const char* name : {"ссылка", "папка", "канал"}) {
        try {
            folder.ReadSmallFile(name, 1000, bytes);
            ADD_FAILURE() << name << " was read";
        } catch (const platform::EInOutError& error) {
            EXPECT_EQ(error.Code(), platform::code::kAccessDenied) << name;
        }
    }
    try {
        folder.StatusOf("нет");
        ADD_FAILURE() << "a missing entry was looked at";
    } catch (const platform::EInOutError& error) {
        EXPECT_EQ(error.Code(), platform::code::kFileNotFound);
    }
}

TEST(FoldersTest, UserNamesAndLocalTime) {
    EXPECT_EQ(platform::UserName(0), "root");
    // This id fits in 32 unsigned bits but not in a signed int; it is expected to belong to no
    // account, which gives nullopt.
    EXPECT_EQ(platform::UserName(4000000000u), std::nullopt);
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // With the zone set to UTC the result is fixed: 1766397661 is 20444 whole days, which lead to
    // 22 December 2025, and 36061 seconds, which are 10:01:01.
    const platform::LocalTime t = platform::ToLocalTime(1766397661);
    EXPECT_EQ(t.year, 2025);
    // Months count from 1 and years are given in full, unlike the fields of struct tm, which would
    // hold 11 and 125.
    EXPECT_EQ(t.month, 12);
    EXPECT_EQ(t.day, 22);
    EXPECT_EQ(t.hour, 10);
    EXPECT_EQ(t.minute, 1);
    EXPECT_EQ(t.second, 1);
}

}  // namespace
