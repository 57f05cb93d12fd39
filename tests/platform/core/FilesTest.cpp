#include "platform/Files.h"
#include "support/PlatformTest.h"

#include <cerrno>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

class FilesTest : public testing_support::PlatformTest {};

TEST_F(FilesTest, WritesIntoNewFoldersAndReadsBack) {
    auto path = sandboxRoot() / "a" / "b" / "state.json";
    const std::string bytes("{\"k\":1}\0tail", 12); // embedded NUL survives
    ASSERT_TRUE(platform::writeFileAtomically(path, bytes));
    EXPECT_EQ(platform::readFile(path), bytes);
    EXPECT_FALSE(fs::exists(path.string() + ".tmp"));

    ASSERT_TRUE(platform::writeFileAtomically(path, ""));
    EXPECT_EQ(platform::readFile(path), "");

    std::string large(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 31 % 251);
    ASSERT_TRUE(platform::writeFileAtomically(path, large));
    EXPECT_EQ(platform::readFile(path), large);
}

TEST_F(FilesTest, ReplaceFileSetsTheDateAndAnswersTheWrittenStatus) {
    const auto path = sandboxRoot() / "value";
    const auto temporary = sandboxRoot() / "elsewhere";
    const double date = 1500000000.25;
    auto info = platform::replaceFile(path, temporary, std::string(5000, 'x'), date);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->st_size, 5000);
    EXPECT_GE(info->st_blocks * 512, 5000);
    EXPECT_EQ(platform::readFile(path), std::string(5000, 'x'));
    EXPECT_FALSE(fs::exists(temporary));
    struct stat onDisk {};
    ASSERT_EQ(::stat(path.c_str(), &onDisk), 0);
    EXPECT_EQ(onDisk.st_mtim.tv_sec, 1500000000);
    EXPECT_EQ(onDisk.st_mtim.tv_nsec, 250000000);

    // No folder is made for the temporary file: the caller owns where it goes.
    EXPECT_FALSE(platform::replaceFile(path, sandboxRoot() / "missing" / "tmp", "new"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(platform::readFile(path), std::string(5000, 'x'));
}

TEST_F(FilesTest, FailedTemporaryWriteLeavesTheOldFileIntact) {
    auto path = sandboxRoot() / "state.json";
    ASSERT_TRUE(platform::writeFileAtomically(path, "old"));
    fs::create_directory(path.string() + ".tmp"); // the temporary file cannot be opened
    EXPECT_FALSE(platform::writeFileAtomically(path, "new"));
    EXPECT_EQ(platform::readFile(path), "old");
}

TEST_F(FilesTest, FailsWhenTheParentCannotBeMade) {
    auto blocker = sandboxRoot() / "file";
    ASSERT_TRUE(platform::writeFileAtomically(blocker, "x"));
    EXPECT_FALSE(platform::writeFileAtomically(blocker / "child.json", "y"));
}

TEST_F(FilesTest, ReadFileAnswersNothingForWhatIsNotAFile) {
    const auto pipe = sandboxRoot() / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(platform::readFile(sandboxRoot() / "missing"), std::nullopt);
    EXPECT_EQ(platform::readFile(sandboxRoot()), std::nullopt);
    EXPECT_EQ(platform::readFile(pipe), std::nullopt); // and does not wait for a writer
}

} // namespace
