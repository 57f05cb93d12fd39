// The shell's stored models: every field through both forms, and the files the earlier hand-written forms wrote
// load unchanged and are written back byte for byte.

#include "Modules/ShellTest.h"

#include "Account/MVAccountManager.h"
#include "AppConfig/MVAppConfigManager.h"
#include "MainStores/MVBadgeManager.h"
#include "MainStores/MVNewerGuideManager.h"
#include "MainStores/MVUserParameterManager.h"
#include "Resource/MVCheckUpdateManager.h"
#include "Resource/MVCountryInfoModel.h"
#include "Resource/MVResourceModel.h"
#include "Routing/MVActionModel.h"

#include "platform/Sandbox.h"
#include "support/ModelRoundTrip.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

using nlohmann::json;

// The checks compare whole JSON texts, not parsed values, so a renamed key, a changed default or a
// field newly written to disk makes a test fail. Such a change alters the files users already
// have.
class StoredFormsTest : public ShellTest {
protected:
    // The model of class T loaded from a file holding the text.
    template <class T> static std::shared_ptr<T> loaded(const std::string& text) {
        // One fixed name serves every load; the stream empties an existing file first, so a test
        // can load several texts in turn.
        const auto path = platform::Sandbox::documents() / "earlier";
        std::filesystem::create_directories(path.parent_path());
        // Binary mode keeps the bytes as given, without line-end translation, and the unnamed
        // stream is closed before the model reads the file.
        std::ofstream(path, std::ios::binary) << text;
        return T::modelFromDiskWithPath(path);
    }

    // A file of the earlier form, and the file a new model of the class wrote: both read back and written
    // again as they were.
    template <class T> static std::shared_ptr<T> expectKept(const std::string& earlier, const std::string& defaults) {
        // The default text is checked twice: first as what a new model writes, then on the next
        // line as something that loads and comes out unchanged.
        EXPECT_EQ(T::create()->propertyJSONData(), defaults);
        EXPECT_EQ(loaded<T>(defaults)->propertyJSONData(), defaults);
        auto model = loaded<T>(earlier);
        // Writing straight after loading shows that no stored key is dropped and none is added
        // with a default value.
        EXPECT_EQ(model->propertyJSONData(), earlier);
        return model;
    }
};

TEST_F(StoredFormsTest, EveryFieldRoundTrips) {
    using testing_support::expectEveryFieldRoundTrips;
    expectEveryFieldRoundTrips(MVAccountManager::modelClass());
    // The stored customer-service user merges over the default one, so a made-up one needs its "mid" 1.
    expectEveryFieldRoundTrips(MVAppConfigManager::modelClass(),
                               {{"servicer", [](QBModel& model) {
                                     // The sample is filed under the field's name and sets it by
                                     // merging stored-form JSON into the model, the same form a
                                     // saved file has.
                                     model.mergeValuesFromPropertyJSONDictionary({{"servicer", {{"mid", 1}}}});
                                 }}});
    expectEveryFieldRoundTrips(MVBadgeManager::modelClass());
    expectEveryFieldRoundTrips(MVNewerGuideManager::modelClass());
    expectEveryFieldRoundTrips(MVUserParameterManager::modelClass());
    expectEveryFieldRoundTrips(MVCheckUpdateManager::modelClass());
    expectEveryFieldRoundTrips(MVActionModel::modelClass());
    expectEveryFieldRoundTrips(MVCountryInfoModel::modelClass());
    expectEveryFieldRoundTrips(MVResourceModel::modelClass());
}

// Every model class the shell's modules hold, from the model registry: a class added later is walked without
// being named here.
TEST_F(StoredFormsTest, EveryFieldOfEveryModelClassRoundTrips) {
    // A few of each module's, so that a registry that lost its classes cannot pass by walking none.
    std::set<std::string> walked;
    // Only the names are gathered here, for the spot check below; the round trips themselves are
    // run by the last call of the test.
    for (const auto* modelClass : QBModelRegistry::allClasses())
        walked.insert(modelClass->name());
    // A missing name is reported without ending the test, so one run lists all the missing names
    // and still walks the classes that are there.
    for (const char* name : {
             "MVBannerModel",
             "MVChatInfoSingle",
             "MVChatMessage",
             "MVCourseInfoModel",
             "MVReserveModel",
             "MVRtcRoomModel",
             "MVTeacherModel",
             "MVUserModel",
             "MVWalletRecordModel",
         })
        EXPECT_TRUE(walked.count(name)) << name << " is not in the registry";

    testing_support::expectEveryRegisteredClassRoundTrips(testing_support::applicationClassSamples());
}

TEST_F(StoredFormsTest, AccountFileOfTheEarlierFormLoads) {
    // The default text has numbers only: text fields without a value, such as "name" or "token",
    // are left out rather than written as empty. Non-ASCII text is stored as plain UTF-8, so "安"
    // must come back as itself and not as an escape.
    auto account = expectKept<MVAccountManager>(
        R"({"audioBriefDuration":42,"audioBriefUrl":"https://a/b.aac","avatarOriUrl":"https://img/o.jpg",)"
        R"("avatarThumbUrl":"https://img/t.jpg","birthday":946684800,"gender":2,"identityType":2,"mid":123456789012,)"
        R"("name":"Ann 安","passwordHash":"0123456789abcdef","phone":"13800000000","region":"86","sign":"hello",)"
        R"("signInIdent":"ident-1","signInStatus":2,"signInType":2,"specialType":513,"title":"Dr","token":"tok-é"})",
        R"({"audioBriefDuration":0,"birthday":0,"gender":1,"identityType":1,"mid":0,"signInStatus":0,)"
        R"("signInType":0,"specialType":0})");
    // This id does not fit in 32 bits, so a narrower type anywhere on the way would change it.
    EXPECT_EQ(account->mid(), 123456789012);
    EXPECT_EQ(account->region(), "86");
    EXPECT_EQ(account->token(), "tok-é");
    EXPECT_EQ(account->passwordHash(), "0123456789abcdef");
    // The file holds plain numbers for the enums: the stored 2 must keep meaning a signed-in user
    // here, and a teacher in the identity type below. Renumbering either enum would misread saved
    // accounts.
    EXPECT_EQ(account->signInStatus(), QBAccountSignInStatusUser);
    EXPECT_EQ(account->identityType(), MVIdentityTypeTeacher);
    EXPECT_EQ(account->name(), "Ann 安");
    EXPECT_EQ(account->avatarOriUrl(), "https://img/o.jpg");
    EXPECT_EQ(account->specialType(), 513);
}

TEST_F(StoredFormsTest, AppConfigFileOfTheEarlierFormLoads) {
    // The photo index keys are numbers held as text and sorted as text, so "12" comes before
    // "18446744073709551615" and "7" comes last. That long number is the largest unsigned 64-bit
    // value, used as key and as index to show that neither is cut or turned negative.
    auto config = expectKept<MVAppConfigManager>(
        R"({"coursePhotoIndexDic":{"12":3,"18446744073709551615":18446744073709551615,"7":0},"hasFilterTeacher":true,)"
        R"("hasShowAppendNoteTip":true,"hasShowEvaluationChanceView":true,"responseDic":{"config":{"share_domain":)"
        R"("https://s/"},"version":7},"servicer":{"mid":1,"name":"客服"},"showTeacherStatusExplainViewCount":2,)"
        R"("translateLanguageKey":"en","translateLanguageName":"English","version":7})",
        R"({"coursePhotoIndexDic":{},"hasFilterTeacher":false,"hasShowAppendNoteTip":false,)"
        R"("hasShowEvaluationChanceView":false,"responseDic":{},"servicer":{"mid":1},)"
        R"("showTeacherStatusExplainViewCount":0,"version":0})");
    // The address is not a stored field of its own: it comes from "config" and "share_domain"
    // inside the saved response.
    EXPECT_EQ(config->shareBaseUrl(), "https://s/");
    EXPECT_EQ(config->servicer().value("name", ""), "客服");
    // The number 12 finds the entry stored under the text key "12".
    EXPECT_EQ(config->coursePhotoIndexForDealId(12), 3u);
    EXPECT_EQ(config->translateLanguageName(), "English");

    // A stored servicer without "mid" is read over the default one, as before.
    EXPECT_EQ(loaded<MVAppConfigManager>(R"({"servicer":{"name":"x"}})")->servicer(),
              json({{"mid", 1}, {"name", "x"}}));
    // Negative or fractional photo indexes are left out.
    EXPECT_EQ(loaded<MVAppConfigManager>(R"({"coursePhotoIndexDic":{"1":-2,"2":1.5,"3":4}})")->propertyJSONData(),
              R"({"coursePhotoIndexDic":{"3":4},"hasFilterTeacher":false,"hasShowAppendNoteTip":false,)"
              R"("hasShowEvaluationChanceView":false,"responseDic":{},"servicer":{"mid":1},)"
              R"("showTeacherStatusExplainViewCount":0,"version":0})");
}

TEST_F(StoredFormsTest, ShellStoreFilesOfTheEarlierFormLoad) {
    // Both counters are written even when they are 0, as the default text shows.
    auto badges =
        expectKept<MVBadgeManager>(R"({"chatBadge":5,"mySettingBadge":1})", R"({"chatBadge":0,"mySettingBadge":0})");
    EXPECT_EQ(badges->chatBadge(), 5);

    // Every value in the earlier text differs from its default, so a field that failed to load
    // would show up as its default. The "show" flags start true and the "hasShow" flags start
    // false. An empty "ver" is written here, unlike the unset texts of the account file.
    auto guides = expectKept<MVNewerGuideManager>(
        R"({"hasShowNewerGuideForCallPageCousePhoto":true,"hasShowNewerGuideForCallPageWhiteBoard":true,)"
        R"("hasShowNewerGuideForLivePageWhiteBoard":true,"hasShowNewerGuideForSearchTeacherFor1_6_0":true,)"
        R"("hasShowNewerGuideForTeacherPhotoTipFor1_6_2":true,"showChatGroupTipInHomePage":false,)"
        R"("showCourseTipInHomePage":false,"showLanguageSettingWhenTranslate":false,"stepState":3,"ver":"1.6.2"})",
        R"({"hasShowNewerGuideForCallPageCousePhoto":false,"hasShowNewerGuideForCallPageWhiteBoard":false,)"
        R"("hasShowNewerGuideForLivePageWhiteBoard":false,"hasShowNewerGuideForSearchTeacherFor1_6_0":false,)"
        R"("hasShowNewerGuideForTeacherPhotoTipFor1_6_2":false,"showChatGroupTipInHomePage":true,)"
        R"("showCourseTipInHomePage":true,"showLanguageSettingWhenTranslate":true,"stepState":0,"ver":""})");
    EXPECT_TRUE(guides->hasShowNewerGuideForTeacherPhotoTipFor1_6_2());
    EXPECT_FALSE(guides->showCourseTipInHomePage());
    EXPECT_TRUE(guides->hideWhenTapBackground()) << "not stored, set by the defaults";

    // Again each stored value is the opposite of its default or a nonzero time, so a field that is
    // not read cannot pass unnoticed.
    auto parameters = expectKept<MVUserParameterManager>(
        R"({"courseCellHasNew":false,"courseTabHasNew":false,"courseUpdateTime":1700000000,)"
        R"("myChallengeActivityHasNew":true,"myChallengeActivityUpdateTime":1700000001,)"
        R"("teacherApplyGuideLineRead":true,"teacherDetailCourseTabNew":false,"topUpLineRead":true})",
        R"({"courseCellHasNew":true,"courseTabHasNew":true,"courseUpdateTime":0,"myChallengeActivityHasNew":false,)"
        R"("myChallengeActivityUpdateTime":0,"teacherApplyGuideLineRead":false,"teacherDetailCourseTabNew":true,)"
        R"("topUpLineRead":false})");
    EXPECT_EQ(parameters->myChallengeActivityUpdateTime(), 1700000001);
    EXPECT_TRUE(parameters->topUpLineRead());

    // In a raw literal the \n stays two characters, which is the JSON escape for a line break. It
    // must be written back as that escape.
    auto update = expectKept<MVCheckUpdateManager>(
        R"({"alertType":2,"detail":"新版\n更快","link":"https://example.invalid/app","showAlertTimes":1,"ver":"9.9.9"})",
        R"({"alertType":0,"showAlertTimes":0})");
    // This is an ordinary literal, so it holds a real line break: the escape was decoded on
    // loading.
    EXPECT_EQ(update->detail(), "新版\n更快");
    EXPECT_EQ(update->alertType(), MVCheckUpdateManager::AlertTypeAlertOne);

    // A new action writes an empty "dataDic" and type 0, but no "title" until one is set.
    auto action =
        expectKept<MVActionModel>(R"({"dataDic":{"course_id":5,"course_type":2,"refer":1},"title":"课程","type":6})",
                                  R"({"dataDic":{},"type":0})");
    EXPECT_EQ(action->type(), MVActionTypeCourse);
    EXPECT_EQ(action->title(), "课程");
    // The model has two JSON forms: the stored one names the payload "dataDic", this one names it
    // "data". The comparison is between parsed values, so key order does not matter here.
    EXPECT_EQ(action->toJSONDictionary(),
              json::parse(R"({"data":{"course_id":5,"course_type":2,"refer":1},"title":"课程","type":6})"));
}

} // namespace
