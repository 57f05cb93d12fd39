/*
 * Checks how a bundle looks up string facts from Info.json and files beneath its resource folder.
 * One test reads the shipped main bundle, one builds a bundle over a temporary folder, and one
 * redirects the main bundle through an environment variable.
 */
#include "platform/Bundle.h"
#include "platform/Files.h"
#include "platform/SharedInstances.h"
#include "support/PlatformTest.h"

#include <cstdlib>
#include <optional>
#include <string>

using platform::Bundle;

namespace {

class BundleTest : public testing_support::PlatformTest {};

TEST_F(BundleTest, ShippedInfoHasTheFactsTheApplicationReads) {
    auto& bundle = Bundle::main();
    for (const char* key : {"CFBundleDisplayName", "CFBundleShortVersionString", "CFBundleVersion", "ChannelId",
                            "GitHash", "CFBundleIdentifier"}) {
        SCOPED_TRACE(key);
        auto value = bundle.infoValue(key);
        // Stops here when the key is missing, because the next line dereferences the optional.
        ASSERT_TRUE(value.has_value());
        EXPECT_FALSE(value->empty());
    }
    EXPECT_EQ(bundle.bundleIdentifier(), bundle.infoValue("CFBundleIdentifier"));
    EXPECT_TRUE(bundle.resourcePath("Info.json").has_value());
}

TEST_F(BundleTest, ReadsFactsAndResourcesOfItsFolder) {
    testing_support::TempDir dir;
    auto folder = dir.path() / "Resources";
    ASSERT_TRUE(platform::writeFileAtomically(folder / "Info.json",
                                              R"({"CFBundleIdentifier": "com.example.kids", "ChannelId": 7})"));
    // The sounds folder is not created beforehand; the write has to make missing parent folders.
    ASSERT_TRUE(platform::writeFileAtomically(folder / "sounds" / "call.aac", "aac"));
    // This file really exists, so the lookups below that climb to it fail because it lies outside
    // the folder, not because it is absent.
    ASSERT_TRUE(platform::writeFileAtomically(dir.path() / "outside.txt", "secret"));
    Bundle bundle(folder);

    EXPECT_EQ(bundle.bundleIdentifier(), "com.example.kids");
    EXPECT_EQ(bundle.infoValue("ChannelId"), std::nullopt); // not a string
    EXPECT_EQ(bundle.infoValue("GitHash"), std::nullopt);
    EXPECT_EQ(bundle.readResource("sounds/call.aac"), "aac");

    // A directory such as "sounds" is no resource either. "sounds/../../outside.txt" starts inside
    // the folder but resolves to its parent.
    for (const char* name :
         {"", "missing.png", "sounds", "../outside.txt", "sounds/../../outside.txt", "/etc/passwd"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(bundle.resourcePath(name), std::nullopt);
    }
}

TEST_F(BundleTest, MainBundleFollowsTheEnvironmentAndToleratesABrokenInfo) {
    testing_support::TempDir dir;
    ASSERT_TRUE(platform::writeFileAtomically(dir.path() / "Info.json", "[broken"));
    const char* previous = std::getenv("MORAVIN_RESOURCES");
    // Copied before setenv, which may invalidate the pointer getenv returned.
    std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
    ::setenv("MORAVIN_RESOURCES", dir.path().c_str(), 1);
    // Must follow setenv: the main bundle has to be created anew to pick up the changed folder.
    platform::SharedInstances::resetAll();

    EXPECT_EQ(Bundle::main().resourceFolder(), dir.path());
    EXPECT_EQ(Bundle::main().bundleIdentifier(), "");

    // An unset variable is unset again rather than set to an empty value. Only EXPECT checks
    // precede this, since a failed ASSERT would return and skip the restoring.
    if (saved)
        ::setenv("MORAVIN_RESOURCES", saved->c_str(), 1);
    else
        ::unsetenv("MORAVIN_RESOURCES");
}

} // namespace
