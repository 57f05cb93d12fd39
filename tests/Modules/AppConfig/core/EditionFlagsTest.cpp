/*
 * Pins the answers that depend on the edition the tests are linked with: the identity flags, the
 * choice of splash object and the kids edition's WeChat check. Expected values are given per
 * edition in the order teacher, student, kids, and forEdition picks the one that applies. Replies
 * are put straight into a manager by managerWithReply, so these cases need no fetch. The flags are
 * asked twice, once of the manager and once through the service that the library uses.
 */
#include "Modules/ShellTest.h"
#include "Modules/ShellTestEdition.h"

#include "AppConfig/MVAppConfigManager.h"
#include "AppConfig/MVAppConfigService.h"

#include "ui/Screen.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using nlohmann::json;

namespace {

struct EditionRow {
    bool teacher;
    bool student;
    bool kids;
    bool generalStudent;
    int64_t identityType;
};

// Sets the reply in the form in which the manager keeps it, under responseDic, so the accessors
// read it as if it had been fetched.
std::shared_ptr<MVAppConfigManager> managerWithReply(const json& reply) {
    auto manager = MVAppConfigManager::create();
    manager->mergeValuesFromPropertyJSONDictionary({{"responseDic", reply}});
    return manager;
}

using EditionFlagsTest = ShellTest;

TEST_F(EditionFlagsTest, LinkedEditionFixesTheFlags) {
    // The kids edition is a student edition too: isStudent and isKidsApp are both true there with
    // identity type 1, and only isGeneralStudentApp tells it apart from the general one.
    const EditionRow expected = forEdition<EditionRow>({true, false, false, false, 2}, {false, true, false, true, 1},
                                                       {false, true, true, false, 1});
    EXPECT_EQ(MVAppConfigManager::isTeacher(), expected.teacher);
    EXPECT_EQ(MVAppConfigManager::isStudent(), expected.student);
    EXPECT_EQ(MVAppConfigManager::isKidsApp(), expected.kids);
    EXPECT_EQ(MVAppConfigManager::isGeneralStudentApp(), expected.generalStudent);
    EXPECT_EQ(MVAppConfigManager::currectIdentityType(), expected.identityType);

    // Once installed, the library asks the same answers.
    MVAppConfigService::install();
    auto library = QBAppConfigService::shared();
    EXPECT_EQ(library->isTeacher(), expected.teacher);
    EXPECT_EQ(library->isStudent(), expected.student);
    EXPECT_EQ(library->isKidsApp(), expected.kids);
    EXPECT_EQ(library->currectIdentityType(), expected.identityType);
    EXPECT_EQ(library->channelId(), "dev");
    EXPECT_EQ(library->buildVersion(), "1");
    EXPECT_TRUE(library->isChineseLanguage());
    // The language is changed after the installation, so the service has to look it up at each
    // call instead of keeping the first answer.
    setChinese(false);
    EXPECT_FALSE(library->isChineseLanguage());
}

TEST_F(EditionFlagsTest, SplashObjectOfTheEdition) {
    // Each object has its own address and type, so picking the wrong one shows in both values.
    const json config = {{"splash_action_teacher", {{"image_url", "t.png"}, {"type", 1}}},
                         {"splash_action_student", {{"image_url", "s.png"}, {"type", 2}}},
                         {"splash_action_student_junior", {{"image_url", "k.png"}, {"type", 3}}}};
    auto splash = managerWithReply({{"config", config}})->splashActionModel();
    ASSERT_TRUE(splash);
    EXPECT_EQ(MVAppConfigManager::splashImageUrl(*splash), forEdition<std::string>("t.png", "s.png", "k.png"));
    EXPECT_EQ(splash->value("type", 0), forEdition(1, 2, 3));

    // The kids edition never falls back to the general student's splash.
    json onlyStudent = {{"splash_action_student", {{"image_url", "s.png"}}}};
    EXPECT_EQ(managerWithReply({{"config", onlyStudent}})->splashActionModel().has_value(),
              forEdition(false, true, false));
}

TEST_F(EditionFlagsTest, SplashNeedsAnImageAddress) {
    // The cases below are stored under the key of the running edition, as an object under another
    // edition's key would not be found.
    const std::string key =
        forEdition<std::string>("splash_action_teacher", "splash_action_student", "splash_action_student_junior");
    struct Case {
        json splash;
        bool pad;
        std::optional<std::string> url;
    } cases[] = {
        {json(), false, std::nullopt},
        {json{{"type", 1}}, false, std::nullopt},
        {json{{"image_url", ""}}, false, std::nullopt},
        {json{{"image_url", 5}}, false, std::nullopt},
        {json{{"image_url", "a.png"}, {"image_url_ipad", "pad.png"}}, false, "a.png"},
        {json{{"image_url", "a.png"}, {"image_url_ipad", "pad.png"}}, true, "pad.png"},
        {json{{"image_url", "a.png"}, {"image_url_ipad", ""}}, true, "a.png"},
        {json{{"image_url_ipad", "pad.png"}}, false, std::nullopt},
    };
    // Without a usable image_url there is no splash, and that covers an empty text and the number
    // 5. On a pad, image_url_ipad goes first, but an empty one falls back to a.png; on a phone it
    // is ignored, even when it is the only address.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.splash.dump() + (c.pad ? " pad" : " phone"));
        ui::Screen::main().setIdiom(c.pad ? ui::UserInterfaceIdiom::Pad : ui::UserInterfaceIdiom::Phone);
        json config = json::object();
        // A null case leaves the key out altogether instead of storing a null under it.
        if (!c.splash.is_null())
            config[key] = c.splash;
        auto splash = managerWithReply({{"config", config}})->splashActionModel();
        // Has to stop the test on a mismatch, because the comparison below reads the expected
        // address whenever a splash was found.
        ASSERT_EQ(splash.has_value(), c.url.has_value());
        if (splash) {
            EXPECT_EQ(MVAppConfigManager::splashImageUrl(*splash), *c.url);
        }
    }
}

// Only a boolean true at the top level of the reply counts in the kids edition. The number 1 and
// the same key inside config both give false, as does a reply without the key.
TEST_F(EditionFlagsTest, KidsEditionWaitsForTheWechatVerification) {
    struct Case {
        json reply;
        bool kidsAnswer;
    } cases[] = {
        {json::object(), false},
        {{{"moravin_junior_verify", true}}, true},
        {{{"moravin_junior_verify", false}}, false},
        {{{"moravin_junior_verify", 1}}, false},
        {{{"config", {{"moravin_junior_verify", true}}}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.dump());
        // The teacher and the student edition answer true whatever the reply says.
        EXPECT_EQ(managerWithReply(c.reply)->isKidsAppWechatVeried(), forEdition(true, true, c.kidsAnswer));
    }
}

} // namespace
