/*
 * Runs a rolling file sink on a clock moved by hand, the start and stop of the process-wide
 * logger, and the masking of sensitive values in text and JSON. The sink tests build a sink on the
 * sandbox's logs folder, wrap it in a logger of its own and advance the clock the sink reads, so
 * files roll without real waiting. File contents are read back from disk, so a flush or a stop of
 * the logger has to come first. The redaction tests touch neither files nor clock and compare
 * whole results.
 */
#include "platform/Log.h"
#include "platform/Sandbox.h"
#include "support/PlatformTest.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <fstream>
#include <sstream>
#include <string>

namespace plog = platform::log;
using testing_support::PlatformTest;

namespace {

// In seconds. It is both the sink's interval and the clock's step, so one step lands exactly on
// the moment a roll is due.
constexpr double kDay = 86400.0;

// Binary mode keeps line endings as written. A file that cannot be opened reads as an empty
// string, just like an empty file.
std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

class LogTest : public PlatformTest {
protected:
    void TearDown() override {
        plog::stop(); // puts the default logger back even when a test failed half-way
        PlatformTest::TearDown();
    }

    std::filesystem::path folder() const { return sandboxRoot() / "logs"; }

    // Each call makes a new sink on the same folder and prefix, so a second call in one test plays
    // the part of a restarted program. The last argument is the number of files kept.
    std::shared_ptr<plog::RollingFileSink> makeSink() {
        return std::make_shared<plog::RollingFileSink>(folder(), "app", loop().sharedClock(), kDay, 7);
    }

    // The bare message pattern leaves out time and level, so a file's content can be compared
    // exactly; the trace level lets no line be dropped.
    static std::shared_ptr<spdlog::logger> loggerFor(std::shared_ptr<plog::RollingFileSink> sink) {
        auto logger = std::make_shared<spdlog::logger>("rolling-test", std::move(sink));
        logger->set_pattern("%v");
        logger->set_level(spdlog::level::trace);
        return logger;
    }
};

TEST_F(LogTest, TenDaysKeepSevenFilesAndTheNewestHoldsTheNewestLine) {
    auto sink = makeSink();
    auto logger = loggerFor(sink);
    const double start = clock().now();
    for (int day = 0; day < 10; ++day) {
        logger->info("day {}", day);
        // Advancing after the write makes each line the first of a new day: days 0 to 9 are
        // written here and the newest line falls on day 10. That starts 11 files, and with 7 kept
        // the oldest 4 go, so files[0] began at start + 4 days.
        clock().advance(kDay);
    }
    logger->info("newest line");
    logger->flush();

    const auto files = sink->files();
    ASSERT_EQ(files.size(), 7u);
    // Days 4..10 survive, each named by the moment it was started.
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(files[i].filename(), plog::RollingFileSink::fileNameFor("app", start + (4 + i) * kDay));
    EXPECT_EQ(files.back(), sink->currentFile());
    EXPECT_EQ(readAll(files.back()), "newest line\n");
    EXPECT_EQ(readAll(files.front()), "day 4\n");
}

TEST_F(LogTest, RollsOnlyOnceTheIntervalHasPassed) {
    auto sink = makeSink();
    auto logger = loggerFor(sink);
    logger->info("first");
    const auto firstFile = sink->currentFile();
    clock().advance(kDay - 1);
    logger->info("same day");
    EXPECT_EQ(sink->currentFile(), firstFile);
    // The file's age is now exactly one interval (kDay - 1 + 1), and reaching it is enough to
    // roll; it need not be exceeded.
    clock().advance(1);
    logger->info("next day");
    logger->flush();
    EXPECT_NE(sink->currentFile(), firstFile);
    EXPECT_EQ(readAll(firstFile), "first\nsame day\n");
    EXPECT_EQ(readAll(sink->currentFile()), "next day\n");
}

TEST_F(LogTest, ARestartCarriesOnInAYoungFileAndRollsOnItsOriginalSchedule) {
    std::filesystem::path firstFile;
    {
        // The inner block destroys the first sink and logger, so the next pair can learn of the
        // earlier file only from the folder.
        auto sink = makeSink();
        auto logger = loggerFor(sink);
        logger->info("before restart");
        firstFile = sink->currentFile();
    }
    clock().advance(kDay / 2);
    auto sink = makeSink();
    auto logger = loggerFor(sink);
    logger->info("after restart");
    EXPECT_EQ(sink->currentFile(), firstFile);
    clock().advance(kDay / 2); // a full day since the file began, half a day since this sink opened it
    logger->info("rolled");
    logger->flush();
    EXPECT_NE(sink->currentFile(), firstFile);
    EXPECT_EQ(readAll(firstFile), "before restart\nafter restart\n");
}

TEST_F(LogTest, PruningLeavesOtherFilesAlone) {
    std::filesystem::create_directories(folder());
    // Each name is a near miss for the sink's own files: no prefix at all, another prefix with a
    // time stamp, and the right prefix without one.
    for (const char* name : {"notes.txt", "other-20200101T000000Z.log", "app-latest.log"})
        std::ofstream(folder() / name) << "keep";
    auto sink = std::make_shared<plog::RollingFileSink>(folder(), "app", loop().sharedClock(), kDay, 2);
    auto logger = loggerFor(sink);
    for (int day = 0; day < 4; ++day) {
        logger->info("day {}", day);
        clock().advance(kDay);
    }
    // Four files were started and two are kept. The planted app-latest.log is neither counted here
    // nor removed below.
    EXPECT_EQ(sink->files().size(), 2u);
    for (const char* name : {"notes.txt", "other-20200101T000000Z.log", "app-latest.log"})
        EXPECT_TRUE(std::filesystem::exists(folder() / name)) << name;
}

TEST_F(LogTest, StartWritesMaskedLinesToTheCachesFolderAndStopRestoresTheDefaultLogger) {
    // Kept so that stop() can be checked to put back the very same logger object, not merely an
    // equal one.
    const auto before = spdlog::default_logger();
    plog::Options options;
    options.console = false;
    plog::start(options);
    EXPECT_NE(spdlog::default_logger(), before);
    spdlog::info("GET /user?token=abc123&x=1 body {\"password\":\"hunter2\"}");
    spdlog::debug("below the level");
    const auto sink = plog::fileSink();
    ASSERT_TRUE(sink);
    // The path is taken while the log runs, because fileSink() gives nothing after stop().
    const auto file = sink->currentFile();
    EXPECT_EQ(file.parent_path(), platform::Sandbox::libraryCaches() / "Logs");

    plog::stop();
    EXPECT_EQ(spdlog::default_logger(), before);
    EXPECT_FALSE(plog::fileSink());
    const std::string written = readAll(file);
    EXPECT_NE(written.find("GET /user?token=***&x=1 body {\"password\":\"***\"}"), std::string::npos) << written;
    EXPECT_EQ(written.find("abc123"), std::string::npos);
    EXPECT_EQ(written.find("hunter2"), std::string::npos);
    EXPECT_EQ(written.find("below the level"), std::string::npos);
}

TEST(LogRedactTest, MasksSensitiveValues) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // Keys match whole and in any letter case: Access_Token is masked, tokenType and mytoken are
    // not. A bare value ends at an ampersand, blank or semicolon, a quoted one at its first
    // unescaped quote or the end of the text. An empty value and null stay as they are.
    const Case cases[] = {
        {"token=abc&x=1", "token=***&x=1"},
        {"https://h/api?uid=7&sign=f00d&ts=1", "https://h/api?uid=7&sign=***&ts=1"},
        {"a=1&Access_Token=xyz", "a=1&Access_Token=***"},
        {"PASSWORD=p&pwd=q&passwd=r", "PASSWORD=***&pwd=***&passwd=***"},
        {"secret=s signature=t", "secret=*** signature=***"},
        {"\"token\":\"abc\"", "\"token\":\"***\""},
        {"{\"Token\" : \"a\\\"b\", \"n\":1}", "{\"Token\" : \"***\", \"n\":1}"},
        {"{\"pwd\": 123456, \"x\": 2}", "{\"pwd\": ***, \"x\": 2}"},
        {"body=\"{\\\"token\\\":\\\"abc\\\",\\\"u\\\":1}\"", "body=\"{\\\"token\\\":\\\"***\\\",\\\"u\\\":1}\""},
        {"token = abc;", "token = ***;"},
        {"password: hunter2", "password: ***"},
        {"{\"secret\":\"unterminated", "{\"secret\":\"***"},
        // Not sensitive, or nothing to hide.
        {"tokenType=bearer&mytoken=1&design=2", "tokenType=bearer&mytoken=1&design=2"},
        {"token=&x=1", "token=&x=1"},
        {"{\"token\":null}", "{\"token\":null}"},
        {"at 12:30 sign in", "at 12:30 sign in"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plog::redact(c.input), c.expected) << "input: " << c.input;
}

TEST(LogRedactTest, MasksJsonAtAnyDepth) {
    // A sensitive key loses its whole value, be it an object or a number, to the string of
    // asterisks, while null stays. Strings under other keys still go through the text masking, as
    // the sign parameter in the list shows.
    const auto input = nlohmann::json::parse(R"({
        "uid": 7,
        "TOKEN": "abc",
        "auth": {"secret": {"k": 1}, "access_token": 42, "name": "n"},
        "list": [{"pwd": "x"}, "url?sign=zz&a=1"],
        "sign": null
    })");
    const auto expected = nlohmann::json::parse(R"({
        "uid": 7,
        "TOKEN": "***",
        "auth": {"secret": "***", "access_token": "***", "name": "n"},
        "list": [{"pwd": "***"}, "url?sign=***&a=1"],
        "sign": null
    })");
    EXPECT_EQ(plog::redactJson(input), expected);
}

} // namespace
