/*
 * Checks how a setting is looked up through its layers: the bundle's file, the sandbox's file, the
 * environment, then values set in code, with the later layer winning. Tests that need files write
 * them first and only then ask for the shared settings, while environment variables may change
 * afterwards and still be seen. Typed reads convert environment text and return the caller's
 * fallback when the value does not fit. A generation counter tells when settings may have changed.
 */
#include "platform/Settings.h"
#include "platform/Bundle.h"
#include "platform/Files.h"
#include "platform/SharedInstances.h"
#include "support/PlatformTest.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using nlohmann::json;
using platform::Settings;

namespace {

class SettingsTest : public testing_support::PlatformTest {
protected:
    // Environment variables belong to the whole process and would leak into later tests. A test
    // that sets a new one must add its name here.
    void TearDown() override {
        for (const char* name : {"MORAVIN_SETTING_LAYER", "MORAVIN_SETTING_VALUE", "MORAVIN_SETTING_KIT_ID_2"})
            ::unsetenv(name);
        PlatformTest::TearDown();
    }
    // Call this before the settings are first read. A failed ASSERT leaves only this helper, not
    // the test, and the bundle then stays unreplaced.
    void useResources(const std::string& settings) {
        ASSERT_TRUE(platform::writeFileAtomically(resources_.path() / "Settings.json", settings));
        platform::Shared<platform::Bundle>::set(std::make_shared<platform::Bundle>(resources_.path()));
    }

    testing_support::TempDir resources_;
};

TEST_F(SettingsTest, ShippedDefaultsUseHttps) {
    auto& settings = Settings::shared();
    EXPECT_EQ(settings.string("api_host"), "api.moravin.com");
    EXPECT_EQ(settings.string("api_scheme"), "https");
    EXPECT_EQ(settings.string("push_host"), "push.moravin.com");
    // The fallback is true, so a missing key would fail here; the shipped value itself must be
    // false.
    EXPECT_FALSE(settings.boolean("allow_plain_http", true));
    EXPECT_TRUE(settings.value("sign_salt").has_value());
}

TEST_F(SettingsTest, GenerationMovesWithEveryChange) {
    auto& settings = Settings::shared();
    struct Case {
        const char* change;
        std::function<void()> make;
    };
    // Order matters: "removed" takes away what "set" stored, and "made again" creates an instance
    // only because "dropped" has just discarded the old one.
    const std::vector<Case> cases = {
        {"set", [&] { settings.set("layer", "test"); }},          {"removed", [&] { settings.set("layer", nullptr); }},
        {"cleared", [&] { settings.clearOverrides(); }},          {"reloaded", [&] { settings.reload(); }},
        {"dropped", [] { platform::Shared<Settings>::reset(); }}, {"made again", [] { Settings::shared(); }},
    };
    for (const auto& c : cases) {
        // The counter is static, so it can be read even while no instance exists. Only growth is
        // required, not a step of exactly one.
        const uint64_t before = Settings::generation();
        c.make();
        EXPECT_GT(Settings::generation(), before) << c.change;
    }
    // Reading changes nothing.
    const uint64_t before = Settings::generation();
    static_cast<void>(Settings::shared().string("sign_salt"));
    EXPECT_EQ(Settings::generation(), before);
}

TEST_F(SettingsTest, LaterSourcesWin) {
    // Each file has a key of its own besides the common one, which shows that the files merge key
    // by key and neither replaces the other whole.
    useResources(R"({"layer": "bundle", "only_bundle": 1})");
    ASSERT_TRUE(
        platform::writeFileAtomically(sandboxRoot() / "Settings.json", R"({"layer": "sandbox", "only_sandbox": 2})"));
    auto& settings = Settings::shared();

    EXPECT_EQ(settings.string("layer"), "sandbox");
    EXPECT_EQ(settings.integer("only_bundle"), 1);
    EXPECT_EQ(settings.integer("only_sandbox"), 2);

    ::setenv("MORAVIN_SETTING_LAYER", "environment", 1);
    // The variable was set after the settings were obtained, so the environment is consulted at
    // lookup, without a reload.
    EXPECT_EQ(settings.string("layer"), "environment");

    settings.set("layer", "test");
    EXPECT_EQ(settings.string("layer"), "test");
    // Null removes the override and is not stored as a value, so the environment shows through
    // again.
    settings.set("layer", nullptr);
    EXPECT_EQ(settings.string("layer"), "environment");

    EXPECT_EQ(settings.value("absent"), std::nullopt);
    EXPECT_EQ(settings.string("absent", "fallback"), "fallback");
}

TEST_F(SettingsTest, BrokenSandboxFileIsIgnored) {
    useResources(R"({"layer": "bundle"})");
    ASSERT_TRUE(platform::writeFileAtomically(sandboxRoot() / "Settings.json", "{oops"));
    EXPECT_EQ(Settings::shared().string("layer"), "bundle");
}

TEST_F(SettingsTest, EnvironmentTextIsConvertedByTheTypedReads) {
    // An empty optional means the text does not convert to that type, and the read must return its
    // fallback.
    struct Case {
        const char* text;
        std::optional<int64_t> integer;
        std::optional<bool> boolean;
        std::optional<double> number;
    };
    // The whole text must convert: "12abc" is not 12, and "2.5" is not cut to the integer 2. Of
    // the numbers here only 1 and 0 serve as booleans.
    const Case cases[] = {
        {"8443", 8443, std::nullopt, 8443.0},
        {"-2", -2, std::nullopt, -2.0},
        {"1", 1, true, 1.0},
        {"0", 0, false, 0.0},
        {"TRUE", std::nullopt, true, std::nullopt},
        {"no", std::nullopt, false, std::nullopt},
        {"2.5", std::nullopt, std::nullopt, 2.5},
        {"12abc", std::nullopt, std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt},
    };
    auto& settings = Settings::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ::setenv("MORAVIN_SETTING_VALUE", c.text, 1);
        EXPECT_EQ(settings.string("value"), c.text);
        EXPECT_EQ(settings.integer("value", 99), c.integer.value_or(99));
        // Asked with both fallbacks, "8443" must give true and then false, while "no" must give
        // false both times. One call alone could not tell a conversion from a fallback.
        EXPECT_EQ(settings.boolean("value", true), c.boolean.value_or(true));
        EXPECT_EQ(settings.boolean("value", false), c.boolean.value_or(false));
        EXPECT_EQ(settings.number("value", 99.5), c.number.value_or(99.5));
    }
}

TEST_F(SettingsTest, WrongKindsFallBackAndKeysMapToEnvironmentNames) {
    auto& settings = Settings::shared();
    settings.set("n", 3);
    settings.set("s", json::array());
    // A stored number is not turned into text, though the integer 3 does read as 3.0 below.
    EXPECT_EQ(settings.string("n", "d"), "d");
    EXPECT_EQ(settings.number("n"), 3.0);
    EXPECT_EQ(settings.integer("s", 5), 5);
    EXPECT_TRUE(settings.boolean("s", true));

    // Letters become capitals, and the hyphen and the dot both become underscores, so "kit-id.2"
    // and "kit.id-2" would share one variable.
    EXPECT_EQ(Settings::environmentName("kit-id.2"), "MORAVIN_SETTING_KIT_ID_2");
    ::setenv("MORAVIN_SETTING_KIT_ID_2", "abc", 1);
    EXPECT_EQ(settings.string("kit-id.2"), "abc");
}

} // namespace
