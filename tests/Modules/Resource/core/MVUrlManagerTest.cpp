/*
 * Checks how web and share addresses are put together from the settings and the stored server
 * configuration. Web addresses take their scheme and host from the settings. Share addresses take
 * their base from the configuration, but only after MVUrlConfiguration::install() has connected
 * the two, and fall back to the web address otherwise.
 */
#include "ResourceTest.h"

#include "Resource/MVUrlConfiguration.h"

#include "Base/QBHttpRequest/MVUrlManager.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

class MVUrlManagerTest : public ResourceTest {
protected:
    void SetUp() override {
        ResourceTest::SetUp();
        auto& settings = platform::Settings::shared();
        // A fixed host and plain HTTP switched off keep the expected addresses independent of the
        // shipped settings.
        settings.set("web_host", "web.test");
        settings.set("allow_plain_http", false);
    }
};

TEST_F(MVUrlManagerTest, WebAddressesStayOnHttpsUnlessPlainHttpIsAllowed) {
    struct Case {
        const char* name;
        json webScheme;
        bool allowPlain;
        std::string expected;
    } cases[] = {
        {"default", nullptr, false, "https://web.test/vosel/web/moravin/help/faq.html"},
        {"plain asked, not allowed", "http", false, "https://web.test/vosel/web/moravin/help/faq.html"},
        {"plain asked and allowed", "http", true, "http://web.test/vosel/web/moravin/help/faq.html"},
        {"https asked", "https", true, "https://web.test/vosel/web/moravin/help/faq.html"},
    };
    auto& settings = platform::Settings::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The "default" row sets null here, which has to give https just as a missing scheme
        // would.
        settings.set("web_scheme", c.webScheme);
        settings.set("allow_plain_http", c.allowPlain);
        EXPECT_EQ(MVUrlManager::webUrlWithSuffix("vosel/web/moravin/help/faq.html"), c.expected);
    }
    // The shipped settings name a web host.
    settings.clearOverrides();
    EXPECT_EQ(MVUrlManager::webUrlWithSuffix("x").rfind("https://", 0), 0u);
    // An empty host would produce exactly this text and still pass the prefix check above.
    EXPECT_NE(MVUrlManager::webUrlWithSuffix("x"), "https:///x");
}

TEST_F(MVUrlManagerTest, SharedPagesUseTheConfiguredDomainWheneverItIsAText) {
    struct Case {
        const char* name;
        json config;
        std::string base;
    } cases[] = {
        {"configured", {{"share_domain", "https://s.example"}}, "https://s.example"},
        {"taken as it stands", {{"share_domain", "s.example"}}, "s.example"},
        {"empty is a value", {{"share_domain", ""}}, ""},
        {"missing", json::object(), "https://web.test"},
        {"not a text", {{"share_domain", 7}}, "https://web.test"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This also drops the shared configuration manager, so the next one made reads this row
        // and not the one before.
        storeConfig({{"config", c.config}});
        MVUrlConfiguration::install();
        EXPECT_EQ(MVUrlManager::shareBaseUrl(), c.base);
        // The suffix is joined with one slash whatever the base is, so the empty domain gives
        // "/vosel/web/share/course.html?id=3".
        EXPECT_EQ(MVUrlManager::shareUrlWithSuffix("vosel/web/share/course.html?id=3"),
                  c.base + "/vosel/web/share/course.html?id=3");
    }
}

TEST_F(MVUrlManagerTest, WithoutAnInstalledSourceSharedPagesFallBackToTheWebHome) {
    storeConfig({{"config", {{"share_domain", "https://s.example"}}}});
    // A stored domain alone changes nothing until the source is installed.
    EXPECT_EQ(MVUrlManager::shareBaseUrl(), "https://web.test");
    MVUrlConfiguration::install();
    EXPECT_EQ(MVUrlManager::shareBaseUrl(), "https://s.example");
    // A new process starts without one.
    restart();
    EXPECT_EQ(MVUrlManager::shareBaseUrl(), "https://web.test");
}

} // namespace
