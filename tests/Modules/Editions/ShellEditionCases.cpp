// The shell's cases run in three programs, one per edition. A case that reads no edition (neither the program's
// nor the application's flags) runs alike in all three, so the student program notes such cases and the teacher and
// kids programs leave them out, as long as the note was made with the very libraries they load themselves.
//
//   MORAVIN_SHELL_CASES_RECORD=<folder>  writes <folder>/edition-free.<shard>.txt when the run ends
//   MORAVIN_SHELL_CASES_SKIP=<folder>    leaves out the cases those files name
// Without either (a program started by hand) every case runs.

#include "Modules/ShellTestEdition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <link.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace {

constexpr const char* kEditionFreePrefix = "edition-free.";

// The loaded libraries by path, size and change time: the cases' code and all it calls. The three programs differ
// only in their edition and entry, which are outside this. A record made by other libraries is not used.
std::string loadedLibrariesStamp() {
    std::vector<std::string> entries;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            // The program itself and the kernel's vDSO carry no path.
            if (info->dlpi_name && info->dlpi_name[0] == '/') {
                struct stat status {};
                if (stat(info->dlpi_name, &status) == 0) {
                    static_cast<std::vector<std::string>*>(data)->push_back(
                        std::string(info->dlpi_name) + ' ' + std::to_string(status.st_size) + ' ' +
                        std::to_string(status.st_mtim.tv_sec) + '.' + std::to_string(status.st_mtim.tv_nsec));
                }
            }
            return 0;
        },
        &entries);
    std::sort(entries.begin(), entries.end());
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (const auto& entry : entries) {
        for (unsigned char byte : entry + '\n') {
            hash ^= byte;
            hash *= 1099511628211ull;
        }
    }
    char text[32];
    std::snprintf(text, sizeof text, "%zu-%016llx", entries.size(), static_cast<unsigned long long>(hash));
    return text;
}

std::string shellCaseName(const testing::TestInfo& info) {
    return std::string(info.test_suite_name()) + '.' + info.name();
}

// A name as GoogleTest makes it, nothing a filter would read as a pattern or a separator.
bool plainCaseName(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
               c == '/';
    });
}

class EditionFreeRecorder : public testing::EmptyTestEventListener {
public:
    explicit EditionFreeRecorder(std::filesystem::path folder) : folder_(std::move(folder)) {}

    void OnTestStart(const testing::TestInfo&) override { readsAtStart_ = kTestEdition.reads(); }

    void OnTestEnd(const testing::TestInfo& info) override {
        if (kTestEdition.reads() == readsAtStart_)
            editionFree_.push_back(shellCaseName(info));
    }

    // Written whole under another name and then renamed, so a reader never sees half a record.
    void OnTestProgramEnd(const testing::UnitTest&) override {
        const char* shard = std::getenv("GTEST_SHARD_INDEX");
        const auto target = folder_ / (std::string(kEditionFreePrefix) + (shard ? shard : "all") + ".txt");
        std::error_code error;
        std::filesystem::create_directories(folder_, error);
        const auto partial = target.string() + ".partial";
        {
            std::ofstream out(partial, std::ios::trunc);
            out << loadedLibrariesStamp() << '\n';
            for (const auto& name : editionFree_)
                out << name << '\n';
            if (!out.flush())
                return;
        }
        std::filesystem::rename(partial, target, error);
    }

private:
    std::filesystem::path folder_;
    std::vector<std::string> editionFree_;
    unsigned long readsAtStart_ = 0;
};

std::set<std::string> recordedEditionFreeCases(const std::filesystem::path& folder) {
    std::set<std::string> names;
    const auto stamp = loadedLibrariesStamp();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const auto file = entry.path().filename().string();
        if (file.rfind(kEditionFreePrefix, 0) != 0 || entry.path().extension() != ".txt")
            continue;
        std::ifstream in(entry.path());
        std::string line;
        if (!std::getline(in, line) || line != stamp)
            continue;
        while (std::getline(in, line)) {
            if (plainCaseName(line))
                names.insert(line);
        }
    }
    return names;
}

} // namespace

// Called by the runner once GoogleTest has read the command line.
extern "C" void moravin_adjust_tests() {
    if (const char* folder = std::getenv("MORAVIN_SHELL_CASES_RECORD"); folder && *folder)
        testing::UnitTest::GetInstance()->listeners().Append(new EditionFreeRecorder(folder));
    const char* folder = std::getenv("MORAVIN_SHELL_CASES_SKIP");
    if (!folder || !*folder)
        return;
    const auto skipped = recordedEditionFreeCases(folder);
    if (skipped.empty())
        return;
    // After the command line's own filter, negative patterns included.
    std::string narrowed = GTEST_FLAG_GET(filter);
    narrowed += narrowed.find('-') == std::string::npos ? "-" : ":";
    bool first = true;
    for (const auto& name : skipped) {
        if (!first)
            narrowed += ':';
        narrowed += name;
        first = false;
    }
    GTEST_FLAG_SET(filter, narrowed);
    std::printf("Leaving out %zu cases that read no edition: the student program ran them.\n", skipped.size());
}
