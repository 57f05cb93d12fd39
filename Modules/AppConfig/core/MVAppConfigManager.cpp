/*
 * Holds the last configuration reply, the customer-service user and a few remembered interface
 * states in one model that is stored on disk. updateConfig sends the stored version,
 * didReceiveConfig takes over and saves the answer, and observers are then notified. The accessors
 * look into the stored reply on each call instead of caching, so they give the new values as soon
 * as the notification arrives. The state has no lock; the public functions defined here check for
 * the main loop instead.
 */
#include "AppConfig/MVAppConfigManager.h"

#include "AppConfig/MVEdition.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVCommonRequest.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/Services/QBAccountNotifications.h"

#include "platform/MainLoopChecker.h"
#include "platform/Settings.h"
#include "platform/SharedFrom.h"
#include "platform/SharedInstances.h"
#include "platform/StringTable.h"
#include "ui/Screen.h"

#include <algorithm>
#include <charconv>
#include <string_view>

using nlohmann::json;

namespace {

constexpr char kServicerDefaultKey[] = "mid";
// The default stored form, the fetch in updateServicer and the match against chat users all use
// this id, so they change together.
constexpr int64_t kServicerMid = 1;
// Serves both as the key to look up and as the result expected in Chinese, so a changed text also
// needs a new entry in the English table.
constexpr char kLanguageProbe[] = "是中文系统吗";

// The test teachers from the "test_teacher_ids" setting: an array of ids, or a comma-separated text when it
// comes from the environment.
std::vector<int64_t> testTeacherIds() {
    // A missing setting gives an empty list, so nobody counts as a test teacher. Bad entries are
    // skipped one by one without spoiling the others: "12, 34,5x" gives 12 and 34.
    std::vector<int64_t> ids;
    auto value = platform::Settings::shared().value("test_teacher_ids");
    if (!value)
        return ids;
    if (value->is_array()) {
        for (const auto& id : *value)
            if (id.is_number_integer())
                ids.push_back(id.get<int64_t>());
    } else if (value->is_string()) {
        // The view points into the text held by value, which has to stay alive and unchanged until
        // the loop ends.
        std::string_view text = value->get_ref<const std::string&>();
        while (!text.empty()) {
            auto comma = text.find(',');
            auto part = text.substr(0, comma);
            // from_chars does not skip leading blanks, so without this trimming the " 34" of "12,
            // 34" would be lost.
            while (!part.empty() && part.front() == ' ')
                part.remove_prefix(1);
            while (!part.empty() && part.back() == ' ')
                part.remove_suffix(1);
            int64_t id = 0;
            auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), id);
            // Requiring the parse to reach the end of the part rejects "5x", where it stops at the
            // x. Empty parts and numbers too large for 64 bits fail through ec.
            if (ec == std::errc() && end == part.data() + part.size())
                ids.push_back(id);
            // Without another comma the rest becomes empty, which ends the loop; otherwise it goes
            // on just behind the comma.
            text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        }
    }
    return ids;
}

} // namespace

// ---- user look-up service

std::shared_ptr<MVUserLookupService> MVUserLookupService::shared() {
    MV_CHECK_MAIN_LOOP();
    // The interface is abstract and has no default implementation, so the factory answers null;
    // updateServicer tests for that.
    return platform::Shared<MVUserLookupService>::get([] { return std::shared_ptr<MVUserLookupService>(); });
}

void MVUserLookupService::install(std::shared_ptr<MVUserLookupService> service) {
    MV_CHECK_MAIN_LOOP();
    // Installing fetches nothing by itself. If the configuration manager was created earlier, the
    // user is fetched only at a later updateServicer call.
    platform::Shared<MVUserLookupService>::set(std::move(service));
}

// ---- creation

std::shared_ptr<MVAppConfigManager> MVAppConfigManager::sharedManager() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<MVAppConfigManager>::get([] {
        // didCreate must follow the load, because updateServicer decides by the stored name
        // whether a fetch is needed. It is also kept out of the constructor, where no shared owner
        // exists yet to take a weak reference from.
        auto manager = MVAppConfigManager::modelFromDisk();
        manager->didCreate();
        return manager;
    });
}

void MVAppConfigManager::didCreate() {
    updateServicer();
    MVCommonRequest::statDeviceInfoWithSuccess(nullptr, nullptr);
    // The observer holds the manager weakly so that it does not prolong its life; a sign-in after
    // the manager is gone reports nothing.
    auto weakSelf = weakFrom(this);
    signInToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        kNotificationAccountUserDidSignIn, nullptr, [weakSelf](const platform::Notification&) {
            if (weakSelf.lock())
                MVCommonRequest::statDeviceInfoWithSuccess(nullptr, nullptr);
        });
}

// ---- edition flags

bool MVAppConfigManager::isTeacher() {
    MV_CHECK_MAIN_LOOP();
    return MVBuildEdition().isTeacher;
}

bool MVAppConfigManager::isStudent() {
    MV_CHECK_MAIN_LOOP();
    return MVBuildEdition().isStudent;
}

bool MVAppConfigManager::isKidsApp() {
    MV_CHECK_MAIN_LOOP();
    return MVBuildEdition().isKidsApp;
}

bool MVAppConfigManager::isGeneralStudentApp() {
    MV_CHECK_MAIN_LOOP();
    return isStudent() && !isKidsApp();
}

int64_t MVAppConfigManager::currectIdentityType() {
    MV_CHECK_MAIN_LOOP();
    // An edition not flagged as teacher counts as 1, whatever its other flags say.
    return isTeacher() ? 2 : 1;
}

bool MVAppConfigManager::isTeatTeacherWithId(int64_t userId) {
    MV_CHECK_MAIN_LOOP();
    // The setting is read and parsed again on each call, so a changed list applies without a
    // restart.
    const auto ids = testTeacherIds();
    return std::ranges::find(ids, userId) != ids.end();
}

bool MVAppConfigManager::isChineseLanguage() {
    MV_CHECK_MAIN_LOOP();
    // The Chinese table leaves the probe untranslated; the English one must translate it.
    return platform::StringTable::shared().localizedString(kLanguageProbe) == kLanguageProbe;
}

// ---- fetching

std::shared_ptr<QBRequestHandle> MVAppConfigManager::updateConfig() {
    MV_CHECK_MAIN_LOOP();
    // The request does not keep the manager alive; a reply that arrives after its end is ignored.
    auto weakSelf = weakFrom(this);
    return MVHttpRequest::postWithSuffix(
        "appconfig/get", json{{"version", version_}},
        [weakSelf](const json& data, const std::optional<std::string>&) {
            if (auto self = weakSelf.lock())
                self->didReceiveConfig(data);
        },
        nullptr);
}

void MVAppConfigManager::didReceiveConfig(const json& data) {
    const int64_t newVersion = integerValueForKey(data, "version", 0);
    // Any difference counts, a lower version included. With version 7 stored, a reply with 7
    // leaves the stored data alone, {"version": 8} changes only the number, and a reply with 8 and
    // a "config" replaces the whole reply.
    if (newVersion != version_) {
        version_ = newVersion;
        // A reply holding only the version moves the version on but must not wipe the configured texts.
        bool hasContent = false;
        if (data.is_object())
            for (const auto& item : data.items())
                hasContent = hasContent || item.key() != "version";
        // This replaces and does not merge: a key absent from the new reply is gone afterwards,
        // and its accessor falls back to its value for a missing key.
        if (hasContent)
            responseDic_ = data;
        saveToDiskImmediately();
    }
    // Runs after the new reply is in place, since splashActionModel reads from it, and also when
    // the version was unchanged.
    if (imagePrefetcher_) {
        if (auto splash = splashActionModel())
            imagePrefetcher_(splashImageUrl(*splash));
    }
    // Posted last, so observers find the new values already stored. It follows each successful
    // reply, so it does not prove that something changed.
    platform::NotificationCenter::defaultCenter().post(kMVAppConfigManagerUpdatedNotification);
}

void MVAppConfigManager::setImagePrefetcher(std::function<void(const std::string& url)> prefetcher) {
    MV_CHECK_MAIN_LOOP();
    // Setting it does not load the current splash image; that waits for the next successful fetch.
    // An empty function turns prefetching off.
    imagePrefetcher_ = std::move(prefetcher);
}

// ---- accessors

json MVAppConfigManager::config() const {
    // The configured texts and tables lie one level down, under "config"; "resource" and the kids
    // verification flag are read from the top level of the reply. The result is a copy, so
    // changing it does not touch the stored reply.
    return dictionaryValueForKey(responseDic_, "config");
}

std::string MVAppConfigManager::localizedText(const std::string& key) const {
    // "price_change_tip" is read as "price_change_tip_cn" in Chinese and "price_change_tip_en"
    // otherwise. There is no fallback to the other language: a missing form gives an empty text.
    return plainText(key + (isChineseLanguage() ? "_cn" : "_en"));
}

std::string MVAppConfigManager::plainText(const std::string& key) const {
    return stringValueForKey(config(), key).value_or("");
}

bool MVAppConfigManager::showHongBao() const {
    MV_CHECK_MAIN_LOOP();
    // The flag alone is not enough; without a title there would be nothing to show, so the answer
    // is false.
    return boolValueForKey(config(), "reg_hongbao") && !hongBaoTitle().empty();
}

std::string MVAppConfigManager::hongBaoTitle() const {
    MV_CHECK_MAIN_LOOP();
    return plainText("reg_hongbao_title");
}

std::string MVAppConfigManager::subscribeReserveConfirmContent() const {
    MV_CHECK_MAIN_LOOP();
    return localizedText("reserve_exec_confirm");
}

std::string MVAppConfigManager::standardPriceChangeTip() const {
    MV_CHECK_MAIN_LOOP();
    return localizedText("price_change_tip");
}

std::string MVAppConfigManager::standardPriceChangeAveragePrice() const {
    MV_CHECK_MAIN_LOOP();
    return localizedText("rtc_avg_price");
}

std::string MVAppConfigManager::standardPriceChangeAlertTip() const {
    MV_CHECK_MAIN_LOOP();
    return localizedText("chg_price_confirm");
}

std::string MVAppConfigManager::firstPriceChangeTip() const {
    MV_CHECK_MAIN_LOOP();
    return localizedText("price_trail_tip");
}

std::string MVAppConfigManager::hangUpTip() const {
    MV_CHECK_MAIN_LOOP();
    return localizedText("rtc_handup_confirm");
}

std::string MVAppConfigManager::evaluationChanceFirstTitle() const {
    MV_CHECK_MAIN_LOOP();
    // The five evaluation texts share one numbered key family, "evalu_text_1" to "evalu_text_5",
    // each with the language suffix added.
    return localizedText("evalu_text_1");
}

std::string MVAppConfigManager::evaluationChanceSecondTitle() const {
    MV_CHECK_MAIN_LOOP();
    return localizedText("evalu_text_2");
}

std::string MVAppConfigManager::evaluationChanceContent() const {
    MV_CHECK_MAIN_LOOP();
    return localizedText("evalu_text_3");
}

std::string MVAppConfigManager::evaluationChanceButtonTitle() const {
    MV_CHECK_MAIN_LOOP();
    return localizedText("evalu_text_4");
}

std::string MVAppConfigManager::evaluationChanceTipText() const {
    MV_CHECK_MAIN_LOOP();
    return localizedText("evalu_text_5");
}

std::string MVAppConfigManager::salaryTipImageUrl() const {
    MV_CHECK_MAIN_LOOP();
    // This address goes through the language suffix too, so each language can have its own
    // picture.
    return localizedText("salary_notify");
}

std::string MVAppConfigManager::userAuthTypeImageUrlWithType(int64_t type) const {
    MV_CHECK_MAIN_LOOP();
    // The middle digit separates the two families of images: type 3 reads "gov_logo_url_0_3" here
    // and "gov_logo_url_1_3" for the hat. These keys have no language suffix, and an unconfigured
    // type gives an empty address.
    return plainText("gov_logo_url_0_" + std::to_string(type));
}

std::string MVAppConfigManager::userHatTypeImageUrlWithType(int64_t type) const {
    MV_CHECK_MAIN_LOOP();
    return plainText("gov_logo_url_1_" + std::to_string(type));
}

json MVAppConfigManager::rateDetail() const {
    MV_CHECK_MAIN_LOOP();
    return arrayValueForKey(config(), "sepscores");
}

json MVAppConfigManager::evaluateDetail() const {
    MV_CHECK_MAIN_LOOP();
    return arrayValueForKey(config(), "evalu_scores");
}

json MVAppConfigManager::liveRewards() const {
    MV_CHECK_MAIN_LOOP();
    return arrayValueForKey(config(), "live_reward");
}

std::optional<std::string> MVAppConfigManager::shareBaseUrl() const {
    MV_CHECK_MAIN_LOOP();
    return stringValueForKey(config(), "share_domain");
}

std::optional<json> MVAppConfigManager::splashActionModel() const {
    MV_CHECK_MAIN_LOOP();
    // The teacher flag is tested first, then the kids flag; everything else uses the general
    // student entry.
    const char* key = isTeacher()   ? "splash_action_teacher"
                      : isKidsApp() ? "splash_action_student_junior"
                                    : "splash_action_student";
    auto splash = dictionaryValueForKey(config(), key, std::nullopt);
    // The test uses the address for the current device. An entry with only "image_url" works on a
    // pad as well, while one with only "image_url_ipad" counts as missing on a phone.
    if (!splash || splashImageUrl(*splash).empty())
        return std::nullopt;
    return splash;
}

std::string MVAppConfigManager::splashImageUrl(const json& splashAction) {
    MV_CHECK_MAIN_LOOP();
    if (ui::Screen::main().isPad()) {
        auto padUrl = stringValueForKey(splashAction, "image_url_ipad");
        if (padUrl && !padUrl->empty())
            return *padUrl;
    }
    return stringValueForKey(splashAction, "image_url").value_or("");
}

json MVAppConfigManager::resourceDic() const {
    MV_CHECK_MAIN_LOOP();
    return dictionaryValueForKey(responseDic_, "resource");
}

bool MVAppConfigManager::isKidsAppWechatVeried() const {
    MV_CHECK_MAIN_LOOP();
    // Only the kids edition depends on the configured flag; the others pass without looking at the
    // reply.
    if (!isKidsApp())
        return true;
    const auto verify = responseDic_.is_object() ? responseDic_.find("moravin_junior_verify") : responseDic_.end();
    // Only a real JSON true passes. A missing key, a number 1 or a text "true" all give false.
    return verify != responseDic_.end() && verify->is_boolean() && verify->get<bool>();
}

// ---- customer-service user

void MVAppConfigManager::updateServicer() {
    MV_CHECK_MAIN_LOOP();
    // The name marks a user that was really fetched, because the default form holds nothing but
    // "mid". Once a name is stored, this function does no more requests.
    if (!stringValueForKey(servicer_, "name").value_or("").empty())
        return;
    auto lookup = MVUserLookupService::shared();
    if (!lookup)
        return;
    auto weakSelf = weakFrom(this);
    lookup->getUserWithUserId(
        kServicerMid,
        [weakSelf](const json& user) {
            auto self = weakSelf.lock();
            // The answer comes later, so the manager may be gone by then; an answer that is not an
            // object must not overwrite the stored user.
            if (!self || !user.is_object())
                return;
            self->servicer_ = user;
            self->saveToDiskImmediately();
        },
        nullptr);
}

void MVAppConfigManager::updateServicerInfoIfNeededWithMessages(const std::vector<json>& peerUsers) {
    MV_CHECK_MAIN_LOOP();
    // The loop runs to the end on purpose of the last match winning. The match replaces the whole
    // stored user, so one without a name makes the next updateServicer fetch again.
    for (const auto& user : peerUsers)
        if (user.is_object() && int64ValueForKey(user, kServicerDefaultKey) == kServicerMid)
            servicer_ = user;
    saveToDisk();
}

// ---- remembered states

void MVAppConfigManager::setShowTeacherStatusExplainViewCount(int64_t count) {
    MV_CHECK_MAIN_LOOP();
    // Stores the count as given; adding one per view is up to the caller.
    showTeacherStatusExplainViewCount_ = count;
    saveToDiskImmediately();
}

void MVAppConfigManager::setHasFilterTeacher(bool value) {
    MV_CHECK_MAIN_LOOP();
    hasFilterTeacher_ = value;
    saveToDiskImmediately();
}

void MVAppConfigManager::setHasShowAppendNoteTip(bool value) {
    MV_CHECK_MAIN_LOOP();
    hasShowAppendNoteTip_ = value;
    saveToDiskImmediately();
}

void MVAppConfigManager::setHasShowEvaluationChanceView(bool value) {
    MV_CHECK_MAIN_LOOP();
    hasShowEvaluationChanceView_ = value;
    saveToDiskImmediately();
}

void MVAppConfigManager::setTranslateLanguageKey(std::optional<std::string> key) {
    MV_CHECK_MAIN_LOOP();
    // An empty optional clears the choice. The language name is a separate field and stays as it
    // is until its own setter is called.
    translateLanguageKey_ = std::move(key);
    saveToDiskImmediately();
}

void MVAppConfigManager::setTranslateLanguageName(std::optional<std::string> name) {
    MV_CHECK_MAIN_LOOP();
    translateLanguageName_ = std::move(name);
    saveToDiskImmediately();
}

void MVAppConfigManager::setCoursePhotoIndex(uint64_t index, int64_t dealId) {
    MV_CHECK_MAIN_LOOP();
    // The deal id becomes a text because JSON object keys are texts: index 3 for deal 42 is kept
    // as {"42": 3}. A second call for the same deal overwrites the first.
    coursePhotoIndexDic_[std::to_string(dealId)] = index;
    saveToDiskImmediately();
}

uint64_t MVAppConfigManager::coursePhotoIndexForDealId(int64_t dealId) const {
    MV_CHECK_MAIN_LOOP();
    auto it = coursePhotoIndexDic_.find(std::to_string(dealId));
    // An unknown deal answers 0, the same as a stored index 0, and the lookup adds no entry.
    return it == coursePhotoIndexDic_.end() ? 0 : it->second;
}

// ---- stored form

void MVAppConfigManager::describeProperties(QBPropertyTable<MVAppConfigManager>& table) {
    MV_CHECK_MAIN_LOOP();
    using M = MVAppConfigManager;
    // A stored customer-service user is merged over the default one, which keeps its "mid" 1.
    QBStoredForm<M> servicer{[](const M& manager) -> std::optional<json> { return manager.servicer_; },
                             [](M& manager, const json& value) {
                                 // The merge relies on the default being in place first: {"name":
                                 // "A"} over {"mid": 1} gives both keys. A stored value that is
                                 // not an object is skipped and the default stays.
                                 if (value.is_object())
                                     manager.servicer_.update(value);
                             }};
    // These names are the keys of the stored form, so renaming one loses the value saved under the
    // old name. A new field survives a restart only if it is listed here; the prefetcher and the
    // sign-in token are left out because they exist only while the program runs.
    table.property("responseDic", &M::responseDic_, {.defaultValue = json::object()})
        .property("version", &M::version_)
        .property("servicer", &M::servicer_,
                  {.defaultValue = json{{kServicerDefaultKey, kServicerMid}}, .storedForm = std::move(servicer)})
        .property("showTeacherStatusExplainViewCount", &M::showTeacherStatusExplainViewCount_)
        .property("hasFilterTeacher", &M::hasFilterTeacher_)
        .property("hasShowAppendNoteTip", &M::hasShowAppendNoteTip_)
        .property("hasShowEvaluationChanceView", &M::hasShowEvaluationChanceView_)
        .property("translateLanguageKey", &M::translateLanguageKey_)
        .property("translateLanguageName", &M::translateLanguageName_)
        .property("coursePhotoIndexDic", &M::coursePhotoIndexDic_);
}
