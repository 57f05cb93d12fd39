#include "platform/Files.h"
#include "support/PlatformTest.h"

#include <filesystem>
#include <string>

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

TEST_F(FilesTest, ReadFileAnswersNothingForMissingOrFolder) {
    EXPECT_EQ(platform::readFile(sandboxRoot() / "missing"), std::nullopt);
    EXPECT_EQ(platform::readFile(sandboxRoot()), std::nullopt);
}

} // namespace
