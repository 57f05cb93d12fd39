/*
 * Holds the signed-in teacher's own profile, stores it on disk and tells the service whether the
 * teacher can take calls. Account and push notifications drive it: a sign-in or token renewal
 * fetches the profile and reports the status, and a heartbeat repeats the report. Replies and
 * accepted edits are written into the fields, saved and in several cases announced to observers.
 * Because answers come late, they are applied after checking that the profile still belongs to the
 * same account. The state is handled on the main loop.
 */
#include "People/MVTeacherProfileManager.h"

#include "Account/MVAccountManager.h"
#include "AppConfig/MVAppConfigManager.h"
#include "Media/MVVoiceModel.h"
#include "Push/PushService/QBPushService.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/Services/QBAccountNotifications.h"
#include "Base/Services/QBAccountService.h"

#include "platform/MainLoopChecker.h"
#include "platform/RunLoop.h"
#include "platform/SharedFrom.h"
#include "platform/SharedInstances.h"
#include "platform/StringTable.h"
#include "platform/WeakCall.h"

#include <utility>

using nlohmann::json;

namespace {

constexpr char kHintOperation[] = "showHintInfo";

// Holder for the balance callback, reached through platform::Shared: setBalanceRequest fills it
// and uploadBalanceWithSuccess reads it.
struct BalanceHook {
    MVTeacherProfileManager::BalanceRequest request;
};

void postUpdated() {
    platform::NotificationCenter::defaultCenter().post(kMVProfileManagerUpdatedNotification);
}

bool userSignedIn() {
    return QBAccountService::shared()->isUserSignIn();
}

int64_t signedInId() {
    return QBAccountService::shared()->mid();
}

MVTeacherInfoHintPresenter& infoHintPresenter() {
    static MVTeacherInfoHintPresenter presenter;
    return presenter;
}

bool isEmpty(const std::optional<std::string>& text) {
    return !text || text->empty();
}

} // namespace

std::shared_ptr<MVTeacherProfileManager> MVTeacherProfileManager::sharedManager() {
    MV_CHECK_MAIN_LOOP();
    return std::dynamic_pointer_cast<MVTeacherProfileManager>(MVProfileManager::sharedManager());
}

// These names carry no reply keys; applyProfileReply does that mapping by hand. The busy and
// broadcasting flags are left out, so they do not outlive the program, while the offline choice is
// kept. verifyStatus needs its own default because 0 would mean approved.
void MVTeacherProfileManager::describeProperties(QBPropertyTable<MVTeacherProfileManager>& table) {
    MV_CHECK_MAIN_LOOP();
    using M = MVTeacherProfileManager;
    table.property("isOffLine", &M::isOffLine_)
        .property("balance", &M::balance)
        .property("price", &M::price)
        .property("firstPrice", &M::firstPrice)
        .property("score", &M::score)
        .property("duration", &M::duration)
        .property("evaluateCount", &M::evaluateCount)
        .property("unEvaluateCount", &M::unEvaluateCount)
        .property("verifyStatus", &M::verifyStatus, {.defaultValue = kVerifyReviewing})
        .property("followerCount", &M::followerCount)
        .property("followingCount", &M::followingCount)
        .property("reserveCount", &M::reserveCount)
        .property("recordNum", &M::recordNum)
        .property("stuedntNum", &M::stuedntNum)
        .property("answerUseVideo", &M::answerUseVideo)
        .property("canLive", &M::canLive)
        .property("canEnterTarget", &M::canEnterTarget)
        .property("photoCount", &M::photoCount_)
        .property("courseCount", &M::courseCount_)
        .property("podcastCount", &M::podcastCount_)
        .property("chatGroupOwnerCount", &M::chatGroupOwnerCount)
        .property("liveCount", &M::liveCount)
        .property("rateDetail", &M::rateDetail)
        .property("title", &M::title)
        .property("titleVerifyStatus", &M::titleVerifyStatus)
        .property("autoReplyUrl", &M::autoReplyUrl)
        .property("autoReplyDuration", &M::autoReplyDuration)
        .property("showOrder", &M::showOrder)
        .property("orderCount", &M::orderCount);
}

void MVTeacherProfileManager::mergeValuesFromPropertyJSONDictionary(const json& dictionary) {
    MV_CHECK_MAIN_LOOP();
    // A dictionary without an owner reads as -1 and is refused like one of another account, so one
    // teacher's figures do not end up in another's profile.
    if (!dictionary.is_object() || int64ValueForKey(dictionary, "ownerId", -1) != ownerId())
        return;
    MVProfileManager::mergeValuesFromPropertyJSONDictionary(dictionary);
    rateDetail = MVRateDetailModel::modelFromPropertyJSONDictionary(dictionaryValueForKey(dictionary, "rateDetail"));
}

void MVTeacherProfileManager::init() {
    MV_CHECK_MAIN_LOOP();
    MVProfileManager::init();
    auto& center = platform::NotificationCenter::defaultCenter();
    // The observers hold the manager weakly and their tokens are kept in members; the inherited
    // init has run before any of them is registered.
    auto weak = weakFrom(this);
    tokenUpdateToken_ = center.addObserver(kNotificationAccountTokenDidUpdate, nullptr,
                                           platform::weakCall(weak, [](MVTeacherProfileManager& self, const auto&) {
                                               self.updateData();
                                               self.checkInfo();
                                           }));
    signInToken_ = center.addObserver(
        kNotificationAccountUserDidSignIn, nullptr,
        platform::weakCall(weak, [](MVTeacherProfileManager& self, const auto&) { self.userDidSignIn(); }));
    // Sent before the sign-out because reportUserStatus needs a signed-in user. The status is
    // passed in directly, so the teacher's own offline choice is not touched.
    signOutToken_ = center.addObserver(kNotificationAccountUserWillSignOut, nullptr,
                                       platform::weakCall(weak, [](MVTeacherProfileManager& self, const auto&) {
                                           self.reportUserStatus(kStatusOffline);
                                       }));
    // Repeating the report lets a teacher first shown as offline for lack of a push connection
    // become available once it is up.
    heartbeatToken_ = center.addObserver(
        kQBPushServiceReceivedHeartbeatNotification, nullptr,
        platform::weakCall(weak, [](MVTeacherProfileManager& self, const auto&) { self.reportUserStatus(); }));
}

void MVTeacherProfileManager::userDidSignIn() {
    // The reload comes before the resets, since a stored offline flag loaded afterwards would undo
    // them; the resets in turn come before updateData, which reports the status they produce.
    reloadForCurrentAccount(true);
    // Every sign-in starts available; the refresh below puts an unapproved teacher offline again.
    isOffLine_ = false;
    isBusy_ = false;
    isBroadcasting_ = false;
    updateData();
    checkInfo();
}

// ---- availability

int64_t MVTeacherProfileManager::status() const {
    MV_CHECK_MAIN_LOOP();
    // The busy flags are kept while offline: a teacher in a call who goes offline reports offline,
    // and going online again during that call reports busy.
    if (isOffLine_)
        return kStatusOffline;
    return isBusy() ? kStatusBusy : kStatusAvailable;
}

void MVTeacherProfileManager::setIsOffLine(bool offLine) {
    MV_CHECK_MAIN_LOOP();
    isOffLine_ = offLine;
    saveToDiskImmediately();
    reportUserStatus();
    postUpdated();
}

// Clearing this flag does not make a broadcasting teacher available: isBusy joins it with the
// broadcasting flag, so the report still says busy.
void MVTeacherProfileManager::setIsBusy(bool busy) {
    MV_CHECK_MAIN_LOOP();
    isBusy_ = busy;
    reportUserStatus();
    postUpdated();
}

void MVTeacherProfileManager::setIsBroadcasting(bool broadcasting) {
    MV_CHECK_MAIN_LOOP();
    isBroadcasting_ = broadcasting;
    reportUserStatus();
    postUpdated();
}

void MVTeacherProfileManager::reportUserStatus() {
    MV_CHECK_MAIN_LOOP();
    reportUserStatus(status());
}

// With the push connection down, status 1 goes out as status 3 with real_status 1. Busy and
// offline pass through unchanged, with no second value.
json MVTeacherProfileManager::statusReportParameters(int64_t status, bool pushReady) {
    if (status == kStatusAvailable && !pushReady)
        return {{"status", kStatusOffline}, {"real_status", kStatusAvailable}};
    return {{"status", status}};
}

void MVTeacherProfileManager::reportUserStatus(int64_t status) {
    MV_CHECK_MAIN_LOOP();
    if (!MVAppConfigManager::isTeacher() || !userSignedIn())
        return;
    const bool pushReady = QBPushService::sharedInstance()->isReady();
    // Neither outcome is handled; the next heartbeat sends the status again anyway.
    MVHttpRequest::postWithSuffix("status/setuserstatus", statusReportParameters(status, pushReady), nullptr, nullptr);
}

// ---- refresh

void MVTeacherProfileManager::updateData() {
    MV_CHECK_MAIN_LOOP();
    if (!MVAppConfigManager::isTeacher() || !userSignedIn())
        return;
    // The status reported here is the local one. If the profile reply then shows an unapproved
    // teacher, applyProfileReply goes offline and reports again.
    updateProfile();
    reportUserStatus();
}

std::shared_ptr<QBRequestHandle> MVTeacherProfileManager::updateProfile() {
    MV_CHECK_MAIN_LOOP();
    return MVHttpRequest::postWithSuffix(
        "profile/teacher/me", json::object(),
        platform::weakCall(weakFrom(this), [](MVTeacherProfileManager& self, const json& data,
                                              const std::optional<std::string>&) { self.applyProfileReply(data); }),
        nullptr);
}

// Checks the reply's account, copies the values, forces the two verification states into range,
// then saves and announces. Fields read with their present value as the last argument keep it when
// the reply lacks the key; the others fall back to the helper's own default.
bool MVTeacherProfileManager::applyProfileReply(const json& data) {
    MV_CHECK_MAIN_LOOP();
    const int64_t mid = signedInId();
    // Three ids must agree: the reply's, the signed-in user's and the one the loaded profile
    // belongs to. A reply that arrives after an account change is dropped before anything is
    // written.
    if (!data.is_object() || int64ValueForKey(data, "id") != mid || mid != ownerId())
        return false;
    balance = doubleValueForKey(data, "balance", balance);
    price = doubleValueForKey(data, "price", price);
    firstPrice = doubleValueForKey(data, "trail_price", firstPrice);
    score = doubleValueForKey(data, "score", score);
    duration = int64ValueForKey(data, "duration", duration);
    evaluateCount = int64ValueForKey(data, "count", evaluateCount);
    unEvaluateCount = int64ValueForKey(data, "evalucn", unEvaluateCount);
    verifyStatus = integerValueForKey(data, "privilege2", verifyStatus);
    followerCount = integerValueForKey(data, "followers", followerCount);
    followingCount = integerValueForKey(data, "following", followingCount);
    reserveCount = integerValueForKey(data, "reservedcn", reserveCount);
    recordNum = integerValueForKey(data, "order_cnt", recordNum);
    stuedntNum = integerValueForKey(data, "talked_std_cnt", stuedntNum);
    photoCount_ = integerValueForKey(data, "photocn");
    setCourseCount(integerValueForKey(data, "curriculumcn"));
    setPodcastCount(integerValueForKey(data, "livecn"));
    chatGroupOwnerCount = integerValueForKey(data, "groupcn", chatGroupOwnerCount);
    liveCount = integerValueForKey(data, "livecastcn", liveCount);
    rateDetail = MVRateDetailModel::initWithRates(arrayValueForKey(data, "sepscores"));
    canLive = boolValueForKey(data, "canlive");
    canEnterTarget = boolValueForKey(data, "showtarget");
    answerUseVideo = boolValueForKey(dictionaryValueForKey(data, "setinfo"), "openvideo");
    const json userTitle = dictionaryValueForKey(data, "usertitle");
    title = stringValueForKey(userTitle, "title");
    titleVerifyStatus = integerValueForKey(userTitle, "verify");
    const json autoReply = dictionaryValueForKey(data, "autoreply");
    autoReplyUrl = stringValueForKey(autoReply, "url");
    autoReplyDuration = integerValueForKey(autoReply, "duration");
    showOrder = boolValueForKey(data, "showexternalorder");
    orderCount = integerValueForKey(data, "showexternalordercn");

    // An unknown state becomes rejected: -1 and 7 turn into 3, while 2 stays.
    if (verifyStatus < 0 || verifyStatus > kVerifyRejected)
        verifyStatus = kVerifyRejected;
    // Only approved teachers take calls; the test teachers are exempt.
    if (verifyStatus != kVerifyApproved && !MVAppConfigManager::isTeatTeacherWithId(mid))
        setIsOffLine(true);
    // Here an unknown state becomes 0, under review, so a value such as 5 does not count as an
    // approved title.
    if (titleVerifyStatus < 0 || titleVerifyStatus > 2)
        titleVerifyStatus = 0;
    // Set before the announcement that follows, so an observer asking hasProfileReply from it gets
    // true.
    repliedFor_ = mid;
    saveToDiskImmediately();
    postUpdated();
    return true;
}

bool MVTeacherProfileManager::hasProfileReply() const {
    MV_CHECK_MAIN_LOOP();
    // Comparing ids makes the answer lapse by itself on an account change: a reply for user 12 no
    // longer counts once user 34 signs in. The test for 0 keeps the initial value from matching
    // when the signed-in id is 0 as well.
    return repliedFor_ != 0 && repliedFor_ == signedInId();
}

void MVTeacherProfileManager::handlePushMessageSetStatus(const json& data) {
    MV_CHECK_MAIN_LOOP();
    // Both orders go through the setter, so the service gets the new status reported back. Busy
    // cannot be ordered; it follows from the local call and broadcast flags.
    switch (integerValueForKey(data, "status")) {
    case kStatusAvailable:
        setIsOffLine(false);
        break;
    case kStatusOffline:
        setIsOffLine(true);
        break;
    default:
        break;
    }
}

// ---- counts

void MVTeacherProfileManager::setCourseCount(int64_t count) {
    MV_CHECK_MAIN_LOOP();
    courseCount_ = count;
    // The save is delayed and nothing is announced, unlike the availability setters;
    // applyProfileReply, which also calls this, saves and announces by itself.
    saveSoon();
}

void MVTeacherProfileManager::setPodcastCount(int64_t count) {
    MV_CHECK_MAIN_LOOP();
    podcastCount_ = count;
    saveSoon();
}

// ---- requests

// A change of the own profile: stored when the service agrees, unless the account changed meanwhile.
void MVTeacherProfileManager::postOwnChange(const char* suffix, json parameters,
                                            std::function<void(MVTeacherProfileManager&)> apply, bool announce,
                                            std::function<void()> success, MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    const int64_t owner = ownerId();
    MVHttpRequest::postWithSuffix(
        suffix, std::move(parameters),
        [weak = weakFrom(this), owner, apply = std::move(apply), announce,
         success = std::move(success)](const json&, const std::optional<std::string>&) {
            // The apply step is empty when a change touches nothing in the profile, as with one
            // student's price. It is also skipped when the manager is gone or now holds another
            // account.
            if (auto self = weak.lock(); apply && self && self->ownerId() == owner) {
                apply(*self);
                self->saveToDiskImmediately();
                if (announce)
                    postUpdated();
            }
            // Runs even when nothing was applied, because the service did accept the change.
            if (success)
                success();
        },
        [failure](const QBError& error) {
            if (failure)
                failure(error);
        });
}

// The field keeps the old price until the service agrees, so a refused change needs no undoing.
void MVTeacherProfileManager::updatePrice(double yuan, std::function<void()> success, MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    postOwnChange(
        "price/updateuserprice", {{"price", yuan}}, [yuan](MVTeacherProfileManager& self) { self.price = yuan; }, true,
        std::move(success), std::move(failure));
}

void MVTeacherProfileManager::updateFirstPrice(double yuan, std::function<void()> success, MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    postOwnChange(
        "price/update/trail/price", {{"fprice", yuan}},
        [yuan](MVTeacherProfileManager& self) { self.firstPrice = yuan; }, true, std::move(success),
        std::move(failure));
}

void MVTeacherProfileManager::updatePrice(double yuan, int64_t studentId, std::function<void()> success,
                                          MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    postOwnChange("price/updateuserspecprice", {{"price", yuan}, {"student_id", studentId}}, nullptr, false,
                  std::move(success), std::move(failure));
}

void MVTeacherProfileManager::setAnswerUseVideo(bool useVideo, std::function<void()> success, MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    saveToDiskImmediately();
    postOwnChange(
        "appconfig/set_user_config", {{"setinfo", {{"openvideo", useVideo}}}},
        [useVideo](MVTeacherProfileManager& self) { self.answerUseVideo = useVideo; }, false, std::move(success),
        std::move(failure));
}

void MVTeacherProfileManager::setBalanceRequest(BalanceRequest request) {
    MV_CHECK_MAIN_LOOP();
    platform::Shared<BalanceHook>::get()->request = std::move(request);
}

void MVTeacherProfileManager::uploadBalanceWithSuccess(BalanceSuccess success, MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    auto request = platform::Shared<BalanceHook>::get()->request;
    if (!request) {
        if (failure)
            failure(QBError{});
        return;
    }
    const int64_t owner = ownerId();
    request(
        [weak = weakFrom(this), owner, success = std::move(success)](
            const std::optional<std::string>& withdrawTip, const std::optional<std::string>& salaryTip,
            const std::shared_ptr<QBModel>& withdrawAccount, double yuan) {
            // The balance is stored for the same account alone; the tips and the withdrawal
            // account are not kept here and go to the caller in either case.
            if (auto self = weak.lock(); self && self->ownerId() == owner) {
                self->balance = yuan;
                self->saveToDiskImmediately();
                postUpdated();
            }
            if (success)
                success(withdrawTip, salaryTip, withdrawAccount);
        },
        std::move(failure));
}

// Two steps in a row: the file is uploaded, then the resulting voice is set on the service. A
// failure in either ends the chain and leaves the old auto-reply in place. The owner is taken
// before the upload, so the account check covers both waits.
void MVTeacherProfileManager::uploadAutoReplyWithUrl(const std::string& localUrl, int64_t seconds,
                                                     std::function<void()> success, MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    const int64_t owner = ownerId();
    auto weak = weakFrom(this);
    MVVoiceModel::uploadHighQualityVoiceWithLocalPath(
        localUrl, seconds,
        [weak, owner, success, failure](const std::shared_ptr<MVVoiceModel>& voice) {
            if (!voice) {
                if (failure)
                    failure(QBError{});
                return;
            }
            MVHttpRequest::postWithSuffix(
                "im/set/autoreply", {{"uri", voice->uri.value_or("")}, {"duration", voice->duration}},
                [weak, owner, voice, success](const json&, const std::optional<std::string>&) {
                    if (auto self = weak.lock(); self && self->ownerId() == owner) {
                        // The service received the voice's uri, while the profile keeps the result
                        // of url(). The change is saved but not announced.
                        self->autoReplyUrl = voice->url();
                        self->autoReplyDuration = voice->duration;
                        self->saveToDiskImmediately();
                    }
                    if (success)
                        success();
                },
                [failure](const QBError& error) {
                    if (failure)
                        failure(error);
                });
        },
        [failure](const QBError& error) {
            if (failure)
                failure(error);
        });
}

// ---- the missing-information prompt

void MVTeacherProfileManager::setInfoHintPresenter(MVTeacherInfoHintPresenter presenter) {
    MV_CHECK_MAIN_LOOP();
    infoHintPresenter() = std::move(presenter);
}

bool MVTeacherProfileManager::hasInfoHintPresenter() {
    MV_CHECK_MAIN_LOOP();
    const auto& presenter = infoHintPresenter();
    // All three callbacks are needed: checkInfo asks for the screen, showHintInfo shows the alert,
    // and its button opens the editor.
    return presenter.currentScreen && presenter.showAlert && presenter.presentScreen;
}

void MVTeacherProfileManager::checkInfo() {
    MV_CHECK_MAIN_LOOP();
    // Without the screens there is nowhere to ask.
    if (!hasInfoHintPresenter())
        return;
    const auto screen = infoHintPresenter().currentScreen();
    if (screen == kMyInfoScreen || screen == "MVChangeSignViewController" || screen == "MVChangeRecordingController")
        return;
    if (!userSignedIn() || hasShowHintInfo)
        return;
    auto account = std::dynamic_pointer_cast<MVAccountManager>(QBAccountService::shared());
    // One missing item is enough to ask: a signature without a recording still leads to the
    // prompt. An account of another kind cannot be checked and leads to it too.
    if (account && !isEmpty(account->sign()) && !isEmpty(account->audioBriefUrl()))
        return;
    // A sign-in and a token renewal close together ask once.
    auto& loop = platform::RunLoop::main();
    // The delay starts over with each call that gets this far: checks at 0 and 0.3 seconds give
    // one prompt at 0.8.
    loop.cancelPreviousPerformRequests(this, kHintOperation);
    loop.performAfterDelay(this, kHintOperation, kHintDelay,
                           platform::weakCall(weakFrom(this), [](auto& self) { self.showHintInfo(); }));
}

void MVTeacherProfileManager::showHintInfo() {
    if (hasShowHintInfo || !hasInfoHintPresenter())
        return;
    // Set before the alert so a check made while it is up stops early; the button clears it, and a
    // later check can ask again if something is still missing.
    hasShowHintInfo = true;
    auto& strings = platform::StringTable::shared();
    infoHintPresenter().showAlert(strings.localizedString(kHintTitle), strings.localizedString(kHintContent),
                                  strings.localizedString(kHintButton),
                                  platform::weakCall(weakFrom(this), [](MVTeacherProfileManager& self) {
                                      self.hasShowHintInfo = false;
                                      // The presenter may have been replaced while the alert was
                                      // up, so it is tested again.
                                      if (hasInfoHintPresenter())
                                          infoHintPresenter().presentScreen(kMyInfoScreen);
                                  }));
}
