/*
 * Checks how an engine library is found by plain name, opened and asked for an entry, using test
 * libraries in a folder fixed by a build macro. Lookups answer either a value or an error text, so
 * the failure tests look at both ok() and the wording. The folder override is set through a static
 * call and outlasts the test that set it, so the fixture clears it after each test.
 */
#include "support/PlatformTest.h"

#include "platform/EngineLibrary.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

using platform::EngineLibrary;

class EngineLibraryTest : public testing_support::PlatformTest {
protected:
    void TearDown() override {
        // Runs also when a test stopped at a failed ASSERT before reaching its own reset.
        EngineLibrary::setFolderForTesting(std::nullopt);
        PlatformTest::TearDown();
    }
};

TEST_F(EngineLibraryTest, TheFolderLiesAtTheProgramsFixedPlaceAndALibraryOpensOnce) {
    auto folder = EngineLibrary::folder();
    ASSERT_TRUE(folder.ok()) << folder.error();
    EXPECT_TRUE(folder.value().is_absolute());
    // Both sides are resolved first, so links or dots in either spelling of the folder do not
    // matter.
    EXPECT_EQ(std::filesystem::weakly_canonical(folder.value()),
              std::filesystem::weakly_canonical(MORAVIN_TEST_ENGINE_FOLDER));

    auto answer = platform::engineObject<int>("engine_test_good", "moravin_test_engine_answer");
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(*answer.value(), 42);
    EXPECT_TRUE(EngineLibrary::isOpen("engine_test_good"));
    auto again = platform::engineObject<int>("engine_test_good", "moravin_test_engine_answer");
    ASSERT_TRUE(again.ok());
    // Compares the pointers, not the numbers: the second request has to lead to the very same
    // object in the loaded library.
    EXPECT_EQ(again.value(), answer.value());
}

TEST_F(EngineLibraryTest, WhatCannotBeOpenedIsAFailureNamingIt) {
    struct Case {
        const char* name;
        const char* entry;
        const char* says;
    };
    // Each row fails at a different step. The unbound library is expected to name a symbol other
    // than the entry asked for, while the good one opens and fails only at the entry. The last
    // three are refused for their name.
    const Case cases[] = {
        {"engine_test_missing", "moravin_test_engine_answer", "libengine_test_missing.so did not load"},
        {"engine_test_garbage", "moravin_test_engine_answer", "libengine_test_garbage.so did not load"},
        {"engine_test_unbound", "moravin_test_engine_answer", "moravin_test_engine_nowhere"},
        {"engine_test_good", "moravin_no_such_entry", "libengine_test_good.so has no moravin_no_such_entry"},
        // Names are plain: no path reaches outside the folder.
        {"../engines/engine_test_good", "moravin_test_engine_answer", "no engine library is named"},
        {"/tmp/engine_test_good", "moravin_test_engine_answer", "no engine library is named"},
        {"", "moravin_test_engine_answer", "no engine library is named"},
    };
    for (const auto& c : cases) {
        auto opened = EngineLibrary::entry(c.name, c.entry);
        ASSERT_FALSE(opened.ok()) << c.name;
        // Looks for a part of the text only, so the rest of the message may vary.
        EXPECT_NE(opened.error().find(c.says), std::string::npos) << c.name << ": " << opened.error();
        // Asked again, the same answer: nothing half-open is kept.
        auto again = EngineLibrary::entry(c.name, c.entry);
        EXPECT_FALSE(again.ok()) << c.name;
    }
    // Its file was there to be found, but a failed load must not leave it listed as open.
    EXPECT_FALSE(EngineLibrary::isOpen("engine_test_unbound"));
}

// A library beside the working folder or on LD_LIBRARY_PATH is never taken for an engine.
TEST_F(EngineLibraryTest, NeitherTheWorkingFolderNorTheEnvironmentSteersTheSearch) {
    testing_support::TempDir planted;
    const auto good = std::filesystem::path(MORAVIN_TEST_ENGINE_FOLDER) / "libengine_test_good.so";
    // Copied under a name of its own, so a hit could come only from the planted folder. The
    // content is a working library, so a refusal cannot be put down to a bad file.
    std::filesystem::copy_file(good, planted.path() / "libengine_test_planted.so");
    const auto before = std::filesystem::current_path();
    const char* oldPath = std::getenv("LD_LIBRARY_PATH");
    // The text is copied because setenv may invalidate the pointer from getenv. An empty optional
    // records that the variable was not set, which differs from being set to nothing.
    const std::optional<std::string> saved = oldPath ? std::optional<std::string>(oldPath) : std::nullopt;
    ASSERT_EQ(::chdir(planted.path().c_str()), 0);
    ::setenv("LD_LIBRARY_PATH", planted.path().c_str(), 1);

    auto opened = EngineLibrary::entry("engine_test_planted", "moravin_test_engine_answer");

    // Folder and environment are put back before the result is judged, so a failed check does not
    // leave the process changed for later tests.
    std::filesystem::current_path(before);
    if (saved)
        ::setenv("LD_LIBRARY_PATH", saved->c_str(), 1);
    else
        ::unsetenv("LD_LIBRARY_PATH");
    EXPECT_FALSE(opened.ok());
}

TEST_F(EngineLibraryTest, AFolderSetForTestingReplacesTheProgramsUntilCleared) {
    // Opens the library first, so the refusal further down shows that an already opened one is not
    // handed out once the folder has changed.
    ASSERT_TRUE(EngineLibrary::entry("engine_test_good", "moravin_test_engine_answer").ok());
    testing_support::TempDir empty;
    EngineLibrary::setFolderForTesting(empty.path());
    EXPECT_EQ(EngineLibrary::folder().value(), empty.path());
    EXPECT_FALSE(EngineLibrary::entry("engine_test_good", "moravin_test_engine_answer").ok());
    EngineLibrary::setFolderForTesting(std::nullopt);
    EXPECT_TRUE(EngineLibrary::entry("engine_test_good", "moravin_test_engine_answer").ok());
}

} // namespace
