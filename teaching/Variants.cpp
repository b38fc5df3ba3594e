/*
 * Draws evenly spread question sets from a bank and saves each set as a task file of its own.
 * DrawVariants only produces lists of 1-based question numbers; WriteVariants takes such lists,
 * copies the questions out of the bank and brings their pictures along. The random results come
 * from one generator per call, seeded by the caller and consumed in sequence through Shuffle and
 * Below, so adding, removing or reordering a draw changes what an existing seed yields. FreshSeed
 * stands apart: its value is meant to differ from run to run.
 */
#include "teaching/Variants.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <utility>

#include "platform/Errors.h"
#include "platform/Folders.h"
#include "platform/SaveFile.h"
#include "platform/TextFile.h"
#include "teaching/Check.h"
#include "teaching/PictureNames.h"

namespace teaching {

namespace {

// A number below `n`, without the bias of a plain modulo and the same on every machine.
std::uint64_t Below(std::mt19937_64& random, std::uint64_t n) {
    // The largest multiple of n that fits. For n = 10 the maximum 18446744073709551615 leaves 5,
    // so draws from ...610 up are thrown away and each remainder 0..9 keeps equally many draws. n
    // must not be 0; Shuffle passes 2 or more.
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % n;
    for (;;) {
        const std::uint64_t draw = random();
        if (draw < limit)
            return draw % n;
    }
}

template <typename T>
void Shuffle(std::vector<T>& items, std::mt19937_64& random) {
    // Fisher-Yates from the back: place i-1 gets one of the first i items and is not touched
    // again. It is written out because the standard leaves open how std::shuffle uses its
    // generator, so a seed could give other results with another library.
    for (std::size_t i = items.size(); i > 1; --i)
        std::swap(items[i - 1], items[Below(random, i)]);
}

bool SameFolder(const std::string& a, const std::string& b) {
    // Device and inode identify a folder however it is spelled, so "tests" and "./tests" match. An
    // empty name stands for the current folder.
    try {
        const platform::EntryStatus one = platform::StatusOf(a.empty() ? "." : a);
        const platform::EntryStatus two = platform::StatusOf(b.empty() ? "." : b);
        return one.device == two.device && one.inode == two.inode;
    } catch (const platform::EInOutError&) {
        // With a folder that cannot be examined, only equal spelling counts as the same.
        return a == b;
    }
}

// A picture name the task holds that is looked up beside the task (not "/…" nor "\\HOST\…").
bool Relative(std::string_view name) {
    return !name.empty() && name[0] != '/' && name[0] != '\\';
}

// 64 MiB, the limit passed both for reading a picture and for comparing it with a file already in
// place.
constexpr std::size_t kMaxPictureCopy = 64u << 20;

}  // namespace

std::vector<std::vector<std::int32_t>> DrawVariants(std::int32_t bankSize, std::int32_t variants,
                                                    std::int32_t perVariant, std::uint64_t seed) {
    if (bankSize < 1)
        throw VariantsRefused("В задании нет ни одного вопроса: варианты не из чего составить.");
    if (variants < 1 || perVariant < 1)
        throw VariantsRefused("Нужен хотя бы один вариант хотя бы из одного вопроса.");
    if (perVariant > bankSize) {
        throw VariantsRefused("В задании " + Plural(bankSize, "вопрос", "вопроса", "вопросов") +
                              ", а в варианте их должно быть " + std::to_string(perVariant) +
                              ": один вопрос попал бы в вариант дважды.");
    }
    // The checks above guarantee that begin() + perVariant below stays inside the order.
    std::mt19937_64 random(seed);
    std::vector<std::int64_t> uses(static_cast<std::size_t>(bankSize), 0);
    std::vector<std::vector<std::int32_t>> out;
    std::vector<std::int32_t> order(static_cast<std::size_t>(bankSize));
    for (std::int32_t v = 0; v < variants; ++v) {
        // The least used questions first, ties in a drawn order: over the variants every
        // question's count stays within one of every other's.
        std::iota(order.begin(), order.end(), 0);
        Shuffle(order, random);
        // The sort has to be stable, or the drawn order among equal counts would be lost. With 5
        // questions and 3 per variant, the second variant takes the 2 unused ones first, then one
        // drawn from the 3 already used.
        std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
            return uses[static_cast<std::size_t>(a)] < uses[static_cast<std::size_t>(b)];
        });
        std::vector<std::int32_t> chosen(order.begin(), order.begin() + perVariant);
        for (const std::int32_t q : chosen)
            ++uses[static_cast<std::size_t>(q)];
        // Without this second shuffle the least used questions would stand at the head of the
        // variant.
        Shuffle(chosen, random);
        // From indexes to question numbers, after the counts above have used the indexes.
        for (std::int32_t& q : chosen)
            ++q;
        out.push_back(std::move(chosen));
    }
    return out;
}

std::string VariantPath(const std::string& prefix, std::int32_t v) {
    return prefix + "-" + std::to_string(v) + ".txt";
}

std::vector<std::string> WriteVariants(const TaskModel& bank, const std::string& bankFolder,
                                       const std::vector<std::vector<std::int32_t>>& variants,
                                       const std::string& prefix, const std::string& networkRoot) {
    // The number does not alter the folder, so variant 1 answers for all.
    const std::string outFolder = platform::FolderOf(VariantPath(prefix, 1));
    const bool copy = !SameFolder(bankFolder, outFolder);
    std::map<std::string, std::string> copies;  // the bank's picture name → the variants'
    const auto pictureFor = [&](const std::string& name) -> std::string {
        if (!copy || !Relative(name))
            return name;
        if (const auto found = copies.find(name); found != copies.end())
            return found->second;
        const std::string source = PicturePath(bankFolder, name, networkRoot);
        std::optional<std::string> bytes;
        try {
            bytes = platform::ReadSmallFile(source, kMaxPictureCopy);
        } catch (const platform::EInOutError&) {
            // A picture the bank cannot show either: the variant names it as the bank does,
            // and the check says what is wrong with it.
        }
        // The unchanged name is remembered too, so a picture without bytes is tried once, not for
        // each question naming it.
        if (!bytes)
            return copies[name] = name;
        // The last path part is split at its last dot: "Рисунки\кот.bmp" gives stem "кот" and
        // extension "bmp".
        std::string_view base = name;
        if (const std::size_t slash = base.find_last_of("/\\"); slash != std::string_view::npos)
            base.remove_prefix(slash + 1);
        const std::size_t dot = base.rfind('.');
        const std::string_view stem = dot == std::string_view::npos ? base : base.substr(0, dot);
        const std::string_view extension =
            dot == std::string_view::npos ? std::string_view() : base.substr(dot + 1);
        const std::string folder =
            (outFolder.empty() ? std::string(".") : outFolder) + "/" + std::string(kPictureFolder);
        platform::MakeFolder(folder);
        // A file of that name already there with the same bytes is this picture; with other
        // bytes it stays, and the copy takes the next free name.
        const auto differs = [&](const std::string& candidate) {
            const std::string path = folder + "/" + candidate;
            // A folder of that name occupies it as well; a name nobody uses is free.
            if (!platform::FileExists(path))
                return platform::IsFolder(path);
            try {
                return platform::ReadSmallFile(path, kMaxPictureCopy) != bytes;
            } catch (const platform::EInOutError&) {
                // A file that cannot be compared counts as a different one, so it is left alone.
                return true;
            }
        };
        const std::string target = SafePictureName(stem, extension, differs);
        const std::string path = folder + "/" + target;
        // A file found here has passed the comparison above and is reused; otherwise the picture
        // is written as a new file.
        if (!platform::FileExists(path) && !platform::WriteNewFile(path, *bytes))
            throw platform::EInOutError(platform::code::kAccessDenied);
        return copies[name] = std::string(kPictureFolder) + "/" + target;
    };

    std::vector<std::string> written;
    for (std::size_t v = 0; v < variants.size(); ++v) {
        TaskModel variant;
        variant.SetEncoding(bank.Encoding(), bank.ByteOrderMark());
        for (const std::int32_t q : variants[v]) {
            // A copy, so renaming the picture leaves the bank unchanged.
            TaskQuestion question = bank.Question(q);
            question[TaskField::Picture] = pictureFor(question[TaskField::Picture]);
            variant.Insert(variant.QuestionCount() + 1, std::move(question));
        }
        const std::string path = VariantPath(prefix, static_cast<std::int32_t>(v + 1));
        variant.Save(path);
        written.push_back(path);
    }
    return written;
}

std::vector<std::array<int, 4>> DrawAnswerOrders(std::int32_t questions, std::uint64_t seed) {
    // Orders are drawn one after another, so a longer list from the same seed begins with the same
    // orders.
    std::mt19937_64 random(seed);
    std::vector<std::array<int, 4>> out;
    for (std::int32_t q = 0; q < questions; ++q) {
        std::vector<int> order{1, 2, 3, 4};
        Shuffle(order, random);
        out.push_back({order[0], order[1], order[2], order[3]});
    }
    return out;
}

std::uint64_t FreshSeed() {
    std::random_device device;
    // Two draws of the device fill the upper and lower 32 bits.
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

}  // namespace teaching
