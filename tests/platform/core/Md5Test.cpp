/*
 * Checks MD5 digests of strings, of pointer and length pairs and of files, against known values
 * and against each other. The file cases write into a temporary folder first; a path that cannot
 * be read as a file gives no value instead of a digest.
 */
#include "platform/Md5.h"
#include "support/PlatformTest.h"

#include <fstream>
#include <string>

using testing_support::TempDir;

namespace {

struct DigestCase {
    std::string input;
    std::string hex;
};

TEST(Md5Test, KnownDigests) {
    // The 80-character input is longer than MD5's 64-byte block, so it also covers the step from
    // one block to the next.
    const DigestCase cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        // UTF-8 bytes of Chinese text, as a server would compute them.
        {"\xE4\xB8\xAD\xE6\x96\x87", "a7bac2239fcdcb3a067903d8077c4a07"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::md5Hex(c.input), c.hex) << "input: " << c.input;
        EXPECT_EQ(platform::md5Hex(c.input.data(), c.input.size()), c.hex) << "input: " << c.input;
    }
}

TEST(Md5Test, EmptyInputWithNullPointer) {
    // A null pointer is accepted when the length is zero and gives the digest of empty input.
    EXPECT_EQ(platform::md5Hex(nullptr, 0), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Md5Test, FileDigestMatchesMemoryDigestAcrossChunks) {
    TempDir dir;
    // Larger than one read chunk and not a multiple of it, so the chunk boundaries are exercised.
    std::string content;
    // Stops at 204817 bytes or a little more. The running number makes every line different, so a
    // chunk skipped, repeated or swapped would change the digest.
    for (int i = 0; content.size() < 200 * 1024 + 17; ++i)
        content += "line " + std::to_string(i) + "\n";
    const auto path = dir.path() / "big.bin";
    // The temporary stream closes at the end of the statement, so everything is on disk before the
    // file is hashed.
    std::ofstream(path, std::ios::binary) << content;
    EXPECT_EQ(platform::md5HexOfFile(path), platform::md5Hex(content));

    const auto small = dir.path() / "abc.txt";
    std::ofstream(small, std::ios::binary) << "abc";
    EXPECT_EQ(platform::md5HexOfFile(small), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Md5Test, EmptyFileAndUnreadablePaths) {
    TempDir dir;
    const auto empty = dir.path() / "empty";
    std::ofstream(empty, std::ios::binary).flush();
    // An empty file is still readable, so it has a digest, unlike the two paths below.
    EXPECT_EQ(platform::md5HexOfFile(empty), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(platform::md5HexOfFile(dir.path() / "missing"), std::nullopt);
    EXPECT_EQ(platform::md5HexOfFile(dir.path()), std::nullopt); // a folder is not a file
}

} // namespace
