/*
 * Checks reading and atomic replacement of files inside the sandbox: content, mode, date, errno
 * and what stays behind after a failure. New content goes to a temporary file that then takes the
 * place of the target, so the tests look at both names. A write that fails must answer false and
 * leave the old content readable.
 */
#include "platform/Files.h"
#include "support/PlatformTest.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

class FilesTest : public testing_support::PlatformTest {
protected:
    // The mask can be read only by setting it, so it is 0 for a moment and then put back. No other
    // thread should create files in between.
    static mode_t currentUmask() {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return mask;
    }
};

TEST_F(FilesTest, WritesIntoNewFoldersAndReadsBack) {
    auto path = sandboxRoot() / "a" / "b" / "state.json";
    // The length is given because the text would otherwise end at the NUL: 7 bytes of JSON, the
    // NUL and 4 bytes of tail make 12.
    const std::string bytes("{\"k\":1}\0tail", 12); // embedded NUL survives
    ASSERT_TRUE(platform::writeFileAtomically(path, bytes));
    EXPECT_EQ(platform::readFile(path), bytes);
    EXPECT_FALSE(fs::exists(path.string() + ".tmp"));

    // An empty file reads back as an empty string, not as nullopt, which stands for a file that
    // could not be read.
    ASSERT_TRUE(platform::writeFileAtomically(path, ""));
    EXPECT_EQ(platform::readFile(path), "");

    // The odd 17 bytes keep the size off any round buffer size. The pattern repeats every 251
    // bytes, so a lost block of 4096 bytes would shift it by 80 and show up in the comparison.
    std::string large(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 31 % 251);
    ASSERT_TRUE(platform::writeFileAtomically(path, large));
    EXPECT_EQ(platform::readFile(path), large);
}

TEST_F(FilesTest, ReplaceFileSetsTheDateAndAnswersTheWrittenStatus) {
    const auto path = sandboxRoot() / "value";
    const auto temporary = sandboxRoot() / "elsewhere";
    // A quarter second is exact in binary, so the nanoseconds below can be compared for equality.
    const double date = 1500000000.25;
    auto info = platform::replaceFile(path, temporary, std::string(5000, 'x'), date);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->st_size, 5000);
    // st_blocks counts units of 512 bytes, so 5000 bytes need at least 10 of them.
    EXPECT_GE(info->st_blocks * 512, 5000);
    EXPECT_EQ(platform::readFile(path), std::string(5000, 'x'));
    EXPECT_FALSE(fs::exists(temporary));
    struct stat onDisk {};
    ASSERT_EQ(::stat(path.c_str(), &onDisk), 0);
    EXPECT_EQ(onDisk.st_mtim.tv_sec, 1500000000);
    EXPECT_EQ(onDisk.st_mtim.tv_nsec, 250000000);

    // No folder is made for the temporary file: the caller owns where it goes.
    EXPECT_FALSE(platform::replaceFile(path, sandboxRoot() / "missing" / "tmp", "new"));
    // Read before the next file call, which could change errno.
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(platform::readFile(path), std::string(5000, 'x'));
}

// Whatever stands under the temporary name (a stale file others may read, a link to somewhere else) is never
// written through: the secret lands only in a fresh file of the mode asked for.
TEST_F(FilesTest, TheTemporaryFileIsMadeAfreshWithTheModeAskedFor) {
    const auto path = sandboxRoot() / "account";
    const auto temporary = sandboxRoot() / "account.tmp";
    const auto elsewhere = sandboxRoot() / "elsewhere";
    const std::function<void()> plants[] = {
        [] {},
        [&] {
            ASSERT_TRUE(platform::writeFileAtomically(temporary, "stale"));
            ASSERT_EQ(::chmod(temporary.c_str(), 0666), 0);
        },
        [&] { fs::create_symlink(elsewhere, temporary); },
    };
    for (size_t i = 0; i < std::size(plants); ++i) {
        SCOPED_TRACE(i);
        // Written anew each round, so that a write going through the planted link would show up as
        // "hash" in this file.
        ASSERT_TRUE(platform::writeFileAtomically(elsewhere, "other"));
        plants[i]();
        ASSERT_TRUE(platform::writeFileAtomically(path, "hash", 0600));
        struct stat info {};
        // lstat does not follow links, so a link moved into place would be seen as a link and fail
        // the next check.
        ASSERT_EQ(::lstat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(platform::readFile(path), "hash");
        EXPECT_EQ(platform::readFile(elsewhere), "other");
        // symlink_status looks at the name itself, so a leftover link would count even if its
        // target were gone.
        EXPECT_FALSE(fs::exists(fs::symlink_status(temporary)));
    }
    // Without a mode asked for, files stay readable as before.
    ASSERT_TRUE(platform::writeFileAtomically(path, "public"));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The default is 0644 less the bits of the mask: 0644 under a mask of 022, 0600 under 077.
    EXPECT_EQ(info.st_mode & 0777, 0644u & ~currentUmask());
}

TEST_F(FilesTest, FailedTemporaryWriteLeavesTheOldFileIntact) {
    auto path = sandboxRoot() / "state.json";
    ASSERT_TRUE(platform::writeFileAtomically(path, "old"));
    // A folder under that name blocks the write whatever rights the user has, which would not hold
    // for a file made read-only if the tests run as root.
    fs::create_directory(path.string() + ".tmp"); // the temporary file cannot be opened
    EXPECT_FALSE(platform::writeFileAtomically(path, "new"));
    EXPECT_EQ(platform::readFile(path), "old");
}

TEST_F(FilesTest, FailsWhenTheParentCannotBeMade) {
    // A plain file stands where the parent folder would have to be, so no folder can be made
    // there.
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

TEST_F(FilesTest, AFileHandedOverInPiecesIsWrittenWholeOrNotAtAll) {
    const auto path = sandboxRoot() / "pieces";
    ASSERT_TRUE(platform::writeFileAtomicallyInPieces(path, [](const platform::FileWriter& write) {
        // Each write answers whether to go on, and && stops at the first failure and passes it on
        // as giving up. The empty piece must count as a success, or the long one would never be
        // written.
        return write("one ") && write("") && write(std::string(70000, 'x'));
    }));
    EXPECT_EQ(platform::readFile(path), "one " + std::string(70000, 'x'));

    // Given up after a piece: the old file stays and no temporary file is left.
    EXPECT_FALSE(platform::writeFileAtomicallyInPieces(path, [](const platform::FileWriter& write) {
        // The answer of write is left unused: returning false is what cancels the file, even after
        // a good piece.
        write("half");
        return false;
    }));
    // Lets a caller tell giving up apart from an error of the file system.
    EXPECT_EQ(errno, ECANCELED);
    EXPECT_EQ(platform::readFile(path), "one " + std::string(70000, 'x'));
    EXPECT_FALSE(fs::exists(path.string() + ".tmp"));
}

} // namespace
