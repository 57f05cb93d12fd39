/*
 * Checks a store of keyed values that is kept as JSON in defaults.json. A change is held in memory
 * first and reaches the file through synchronize(), through the run loop after a delay, or when
 * the object is destroyed. Tests go back to the file with reload() or a second object, so that
 * they see what was written and not what is in memory. Further tests cover reads of the wrong
 * kind, damaged files and invalid UTF-8.
 */
#include "platform/UserDefaults.h"
#include "platform/Files.h"
#include "platform/Sandbox.h"
#include "support/PlatformTest.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

using nlohmann::json;
using platform::UserDefaults;

namespace {

class UserDefaultsTest : public testing_support::PlatformTest {
protected:
    std::filesystem::path file() const { return platform::Sandbox::preferences() / "defaults.json"; }
};

TEST_F(UserDefaultsTest, ValuesSurviveAReopen) {
    auto& defaults = UserDefaults::standard();
    defaults.setString("version_preference", "1.2.3");
    defaults.setInteger("count", 42);
    defaults.setNumber("ratio", 0.25);
    defaults.setBool("flag", true);
    defaults.setObject("dict", json{{"a", 1}, {"b", "x"}});
    defaults.setObject("list", json::array({1, 2}));
    ASSERT_TRUE(defaults.synchronize());

    auto check = [](const UserDefaults& d) {
        EXPECT_EQ(d.stringForKey("version_preference"), "1.2.3");
        EXPECT_EQ(d.integerForKey("count"), 42);
        EXPECT_EQ(d.numberForKey("ratio"), 0.25);
        EXPECT_TRUE(d.boolForKey("flag"));
        EXPECT_EQ(d.dictionaryForKey("dict"), (json{{"a", 1}, {"b", "x"}}));
        EXPECT_EQ(d.objectForKey("list"), json::array({1, 2}));
    };
    defaults.reload();
    check(defaults);
    UserDefaults reopened;
    check(reopened);
}

TEST_F(UserDefaultsTest, RemovedKeyStaysRemovedAfterReopen) {
    auto& defaults = UserDefaults::standard();
    defaults.setString("QBApnsDeviceToken", "abc");
    defaults.setString("keep", "k");
    // Both keys must be on disk before they are removed. Only then does the reload below show that
    // the removal itself was written, and that the old values do not return.
    ASSERT_TRUE(defaults.synchronize());
    defaults.removeObjectForKey("QBApnsDeviceToken");
    defaults.setObject("keep", nullptr); // storing null removes too
    ASSERT_TRUE(defaults.synchronize());
    defaults.reload();
    EXPECT_EQ(defaults.objectForKey("QBApnsDeviceToken"), std::nullopt);
    EXPECT_EQ(defaults.objectForKey("keep"), std::nullopt);
}

TEST_F(UserDefaultsTest, ChangesAreWrittenOnTheRunLoopWithoutSynchronize) {
    auto& defaults = UserDefaults::standard();
    defaults.setString("key", "value");
    // Setting a value does not write at once; the file appears only after the delay has passed on
    // the run loop.
    EXPECT_FALSE(std::filesystem::exists(file()));
    advance(UserDefaults::kWriteDelay);
    UserDefaults reopened;
    EXPECT_EQ(reopened.stringForKey("key"), "value");
}

TEST_F(UserDefaultsTest, UnsavedChangesAreWrittenWhenTheObjectGoes) {
    {
        // The inner block ends the object's life without synchronize() or a turn of the run loop,
        // which leaves the write to its destruction. It must be gone before the next object reads
        // the file.
        UserDefaults defaults;
        defaults.setBool("flag", true);
    }
    UserDefaults reopened;
    EXPECT_TRUE(reopened.boolForKey("flag"));
}

TEST_F(UserDefaultsTest, ReadsOfAnotherKindAnswerNothing) {
    auto& d = UserDefaults::standard();
    d.setString("text", "12");
    d.setBool("yes", true);
    d.setNumber("big", 1e300);
    d.setObject("list", json::array());
    d.setInteger("max", std::numeric_limits<int64_t>::max());

    // The text "12" is not parsed as a number. Integer and boolean reads cannot say "nothing", so
    // they answer 0 and false, while the optional reads answer nullopt.
    EXPECT_EQ(d.numberForKey("text"), std::nullopt);
    EXPECT_EQ(d.integerForKey("text"), 0);
    EXPECT_FALSE(d.boolForKey("text"));
    EXPECT_EQ(d.dictionaryForKey("text"), std::nullopt);
    EXPECT_EQ(d.dictionaryForKey("list"), std::nullopt);
    EXPECT_EQ(d.stringForKey("yes"), std::nullopt);
    EXPECT_EQ(d.stringForKey("missing"), std::nullopt);
    // Numbers and booleans are one kind for numeric reads.
    EXPECT_EQ(d.integerForKey("yes"), 1);
    EXPECT_TRUE(d.boolForKey("big"));
    // 1e300 is far beyond int64_t and is held at the largest value; a plain cast of it would be
    // undefined.
    EXPECT_EQ(d.integerForKey("big"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(d.integerForKey("max"), std::numeric_limits<int64_t>::max());
}

TEST_F(UserDefaultsTest, DamagedFileStartsEmptyAndIsReplaced) {
    // Valid JSON that is not an object counts as damaged too, as does an empty file. Each round
    // overwrites the good file that the round before left behind.
    for (const char* content : {"{not json", "[1, 2]", "\"text\"", ""}) {
        SCOPED_TRACE(content);
        ASSERT_TRUE(platform::writeFileAtomically(file(), content));
        UserDefaults defaults;
        EXPECT_EQ(defaults.objectForKey("anything"), std::nullopt);
        defaults.setString("k", "v");
        ASSERT_TRUE(defaults.synchronize());
        UserDefaults reopened;
        EXPECT_EQ(reopened.stringForKey("k"), "v");
    }
}

TEST_F(UserDefaultsTest, InvalidUtf8IsStoredWithoutThrowing) {
    auto& d = UserDefaults::standard();
    // 0xFF cannot occur in UTF-8, and the JSON library throws on such a byte by default when it
    // writes. The test asks only that some value comes back, not which one.
    d.setString("bad", std::string("a\xff", 2));
    EXPECT_TRUE(d.synchronize());
    d.reload();
    EXPECT_TRUE(d.stringForKey("bad").has_value());
}

} // namespace
