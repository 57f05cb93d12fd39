/*
 * Turns account operations into service requests for one shared account object and takes in the
 * replies. Sign-in, registration and password reset go through the base class's sign-in, which
 * calls back into postWithUrl here and then replaces the account in place. Most profile changes
 * and both uploads go through the base class's merge, so fields change from the reply and not from
 * the arguments. Verification codes and title changes post directly and merge nothing. A push
 * notice can also end the sign-in when its ident equals the stored one. The state has no lock:
 * calls belong on the main run loop.
 */
#include "Account/MVAccountManager.h"

#include "AppConfig/MVAppConfigManager.h"
#include "Push/Xpns/MVPushMessage.h"
#include "Push/Xpns/MVXpnsManager.h"

#include "Base/QBAdditions/QBDateAdditions.h"
#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/Services/QBNotice.h"

#include "platform/MainLoopChecker.h"
#include "platform/Md5.h"
#include "platform/SharedFrom.h"
#include "platform/SharedInstances.h"

#include <spdlog/spdlog.h>

using nlohmann::json;

namespace {

// Counts hexadecimal characters, not bytes: 16 of the 32 that an MD5 has. The same shortened text
// is sent as "pw", kept as the stored hash and hashed into the token key, so another length would
// disagree with hashes already saved in account files.
constexpr size_t kPasswordHashLength = 16;

std::string pathOf(MVAccountRequest request) {
    return std::string(accountRoute(request).path);
}

// Dates leave the phone as whole seconds since 1970.
int64_t wholeSeconds(double date) {
    // The cast drops the fraction towards zero: 86399.9 becomes 86399, and -1.5, a moment before
    // 1970, becomes -1. The date must be finite and fit in int64_t, as the cast is undefined
    // otherwise.
    return static_cast<int64_t>(date);
}

} // namespace

// ---- creation

std::shared_ptr<MVAccountManager> MVAccountManager::sharedManager() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<MVAccountManager>::get([] {
        // The saved values are loaded before didCreate registers any observer, so a notification
        // finds the stored account and not an empty one. didCreate cannot move into a constructor,
        // because it needs an object that a shared_ptr already owns.
        auto manager = MVAccountManager::modelFromDisk();
        manager->didCreate();
        return manager;
    });
}

void MVAccountManager::didCreate() {
    // The base class adds its own observers here, for the app becoming active and for refresh
    // requests; leaving the call out would stop automatic guest sign-ups and token renewals.
    QBAccountManager::didCreate();
    auto self = sharedFrom(this);
    QBAccountService::install(self);
    // The observer holds the account weakly, so the registration alone does not keep it alive.
    std::weak_ptr<MVAccountManager> weak = self;
    pushToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        kMVXpnsManagerDidReceivePushMessageForAccountNotification, nullptr,
        [weak](const platform::Notification& notification) {
            auto account = weak.lock();
            if (!account || !notification.object)
                return;
            // The cast does not check the type: whoever posts this notification must attach an
            // MVPushMessage as its object. Only a missing object is caught above.
            account->receivePushMessage(*std::static_pointer_cast<MVPushMessage>(notification.object));
        });
}

void MVAccountManager::setTeacherProfileRefresher(std::function<void()> refresher) {
    MV_CHECK_MAIN_LOOP();
    // Replaces the refresher set before. An empty function turns the refresh off, since
    // updateTitleWithTitle tests it before calling.
    teacherProfileRefresher_ = std::move(refresher);
}

// ---- derived values

std::string MVAccountManager::authTypeImageUrl() const {
    MV_CHECK_MAIN_LOOP();
    // authType is the low byte of the special type: for 515, which is 0x0203, the image asked for
    // is that of type 3.
    return MVAppConfigManager::sharedManager()->userAuthTypeImageUrlWithType(authType());
}

std::string MVAccountManager::hatTypeImageUrl() const {
    MV_CHECK_MAIN_LOOP();
    // hatType is the next byte up: for the same 515, shifting right by 8 bits leaves 2.
    return MVAppConfigManager::sharedManager()->userHatTypeImageUrlWithType(hatType());
}

std::string MVAccountManager::birthdayString() const {
    MV_CHECK_MAIN_LOOP();
    // The field holds whole seconds while the date helpers take a double. The parts are joined as
    // plain numbers, so 5 March 2001 reads "2001-3-5". A birthday of 0, the default, still gives a
    // date at the 1970 epoch and not an empty text.
    const double date = static_cast<double>(birthday_);
    return std::to_string(QBDateAdditions::year(date)) + "-" + std::to_string(QBDateAdditions::month(date)) + "-" +
           std::to_string(QBDateAdditions::day(date));
}

std::string MVAccountManager::passwordHashWithPassword(const std::string& password) {
    MV_CHECK_MAIN_LOOP();
    // For "abc" the MD5 begins 900150983cd24fb0d696, and "900150983cd24fb0" is returned. An empty
    // password gives a hash too, so callers that must tell "no password" apart use an optional.
    return platform::md5Hex(password).substr(0, kPasswordHashLength);
}

bool MVAccountManager::isVerifyCodeCorrectWithPhone(const std::string& phone, const std::string& verifyCode,
                                                    const std::string& hashCode) {
    MV_CHECK_MAIN_LOOP();
    // The order matters: code 1234 and phone 5550 hash the text "12345550", with nothing between
    // them and without the region. The comparison is exact and local, so no request is sent. The
    // hash code comes from a CodeSuccess callback, where it is optional and has to be unwrapped
    // first.
    return platform::md5Hex(verifyCode + phone) == hashCode;
}

// ---- sign-in roads

void MVAccountManager::userSignInWithPhone(const std::string& phone, const std::string& region, int64_t identityType,
                                           const std::string& password, Success success, Failure failure) {
    MV_CHECK_MAIN_LOOP();
    const auto hash = passwordHashWithPassword(password);
    const json parameters = {{"phone", phone}, {"area", region}, {"cate", identityType}, {"pw", hash}};
    // The hash travels twice: in the parameters for the service, and beside them so that
    // userSignInWithUrl can store it when the reply carries no "pw".
    userSignInWithUrl(pathOf(MVAccountRequest::SignInWithPhone), parameters, hash, QBAccountSignInRoadSignIn,
                      std::move(success), std::move(failure));
}

void MVAccountManager::userSignUpWithPhone(const std::string& phone, const std::string& region, int64_t identityType,
                                           const std::string& password, const std::string& verifyCode,
                                           const std::string& name, const std::string& /*sign*/, double birthday,
                                           int64_t gender, Success success, Failure failure) {
    MV_CHECK_MAIN_LOOP();
    const auto hash = passwordHashWithPassword(password);
    // mid() is read before the request leaves, so it names the account in place at that moment,
    // such as the guest that is registering, and not the user the reply will bring.
    const json parameters = {{"mid", mid()},         {"phone", phone},     {"area", region},
                             {"cate", identityType}, {"code", verifyCode}, {"birthday", wholeSeconds(birthday)},
                             {"gender", gender},     {"name", name},       {"pw", hash}};
    // The register road makes userSignInWithUrl mark this sign-in as one that came from a
    // registration.
    userSignInWithUrl(pathOf(MVAccountRequest::SignUpWithPhone), parameters, hash, QBAccountSignInRoadRegister,
                      std::move(success), std::move(failure));
}

void MVAccountManager::userResetPasswordWithPhone(const std::string& phone, const std::string& region,
                                                  int64_t identityType, const std::string& password,
                                                  const std::string& verifyCode, Success success, Failure failure) {
    MV_CHECK_MAIN_LOOP();
    const auto hash = passwordHashWithPassword(password);
    const json parameters = {
        {"phone", phone}, {"area", region}, {"cate", identityType}, {"code", verifyCode}, {"pw", hash}};
    // A password reset is a sign-in as well: on success the account in place is signed out and the
    // reply's user takes over, with the new hash stored.
    userSignInWithUrl(pathOf(MVAccountRequest::ResetPassword), parameters, hash, QBAccountSignInRoadResetPassword,
                      std::move(success), std::move(failure));
}

void MVAccountManager::userSignInWithPlatform(int64_t platform, const std::string& openid, const std::string& openKey,
                                              const std::string& accessToken, Success success, Failure failure) {
    MV_CHECK_MAIN_LOOP();
    const json parameters = {{"mid", mid()},
                             {"opentype", platform},
                             {"openid", openid},
                             {"openkey", openKey},
                             {"access_token", accessToken}};
    // The platform number is used twice, as "opentype" for the service and as the stored sign-in
    // type. No password is involved, so unlike the phone roads no hash is handed on; one is stored
    // only if the reply brings it.
    userSignInWithUrlParametersSignInType(pathOf(MVAccountRequest::SignInWithPlatform), parameters, platform,
                                          std::move(success), std::move(failure));
}

// ---- verification codes

void MVAccountManager::verifyCode(MVAccountRequest request, std::string_view verifyType, const std::string& phone,
                                  const std::string& region, int64_t identityType, CodeSuccess success,
                                  Failure failure) {
    const json parameters = {
        {"phone", phone}, {"area", region}, {"vtype", std::string(verifyType)}, {"cate", identityType}};
    // Posts without merging, so asking for a code leaves the signed-in account untouched. The
    // callback does not use the account and therefore needs no weak pointer to it.
    postWithUrl(
        pathOf(request), parameters,
        [success](const json& data) {
            // Success means that the request was answered, not that a code came: the hash code may
            // be without a value, and callers have to test it.
            if (success)
                success(stringValueForKey(data, "hash_code"));
        },
        failure);
}

void MVAccountManager::signUpVerifyCodeWithPhone(const std::string& phone, const std::string& region,
                                                 int64_t identityType, CodeSuccess success, Failure failure) {
    MV_CHECK_MAIN_LOOP();
    // The route and the "vtype" are paired here and in the two methods below, so callers cannot
    // combine the path of one purpose with the type of another.
    verifyCode(MVAccountRequest::SignUpVerifyCode, kMVVerifyCodeTypeRegister, phone, region, identityType,
               std::move(success), std::move(failure));
}

void MVAccountManager::resetPasswordVerifyCodeWithPhone(const std::string& phone, const std::string& region,
                                                        int64_t identityType, CodeSuccess success, Failure failure) {
    MV_CHECK_MAIN_LOOP();
    verifyCode(MVAccountRequest::ResetPasswordVerifyCode, kMVVerifyCodeTypeResetPassword, phone, region, identityType,
               std::move(success), std::move(failure));
}

void MVAccountManager::updatePhoneVerifyCodeWithPhone(const std::string& phone, const std::string& region,
                                                      int64_t identityType, CodeSuccess success, Failure failure) {
    MV_CHECK_MAIN_LOOP();
    verifyCode(MVAccountRequest::UpdatePhoneVerifyCode, kMVVerifyCodeTypeUpdatePhone, phone, region, identityType,
               std::move(success), std::move(failure));
}

// ---- profile changes

void MVAccountManager::updateNameWithName(const std::string& name, Success success, Failure failure) {
    MV_CHECK_MAIN_LOOP();
    // nlohmann reads a braced list of pairs that start with a text as an object, so this is
    // {"name": ...} and not an array. name_ is not set here; it follows the reply's
    // "member_info.name".
    updateInfoWithUrl(pathOf(MVAccountRequest::UpdateName), json{{"name", name}}, std::move(success),
                      std::move(failure));
}

void MVAccountManager::updateGenderWithGender(int64_t gender, Success success, Failure failure) {
    MV_CHECK_MAIN_LOOP();
    updateInfoWithUrl(pathOf(MVAccountRequest::UpdateGender), json{{"gender", gender}}, std::move(success),
                      std::move(failure));
}

void MVAccountManager::updateBirthdayWithBirthday(double birthday, Success success, Failure failure) {
    MV_CHECK_MAIN_LOOP();
    // Sent as a whole number like the registration's birthday: 946684800.75 goes out as 946684800.
    updateInfoWithUrl(pathOf(MVAccountRequest::UpdateBirthday), json{{"birthday", wholeSeconds(birthday)}},
                      std::move(success), std::move(failure));
}

void MVAccountManager::updatePhoneWithPhone(const std::string& phone, const std::string& region, int64_t identityType,
                                            const std::string& verifyCode, const std::optional<std::string>& password,
                                            Success success, Failure failure) {
    MV_CHECK_MAIN_LOOP();
    json parameters = {{"phone", phone}, {"area", region}, {"code", verifyCode}, {"cate", identityType}};
    // Only a missing password leaves "pw" out. An empty text counts as given and its hash is sent.
    if (password)
        parameters["pw"] = passwordHashWithPassword(*password);
    updateInfoWithUrl(pathOf(MVAccountRequest::UpdatePhone), parameters, std::move(success), std::move(failure));
}

void MVAccountManager::updatePhoneWithPhone(const std::string& phone, const std::string& region, int64_t identityType,
                                            const std::string& verifyCode, Success success, Failure failure) {
    MV_CHECK_MAIN_LOOP();
    // nullopt selects the overload with the password, which then sends no "pw".
    updatePhoneWithPhone(phone, region, identityType, verifyCode, std::nullopt, std::move(success), std::move(failure));
}

void MVAccountManager::updatePasswordWithPassword(const std::string& password, Success success, Failure failure) {
    MV_CHECK_MAIN_LOOP();
    json parameters = {{"pw", passwordHashWithPassword(password)}};
    // An account without a stored hash sends no "old_pw" key at all, rather than an empty or null
    // one.
    if (passwordHash())
        parameters["old_pw"] = *passwordHash();
    updateInfoWithUrl(pathOf(MVAccountRequest::UpdatePassword), parameters, std::move(success), std::move(failure));
}

void MVAccountManager::updatePasswordWithPassword(const std::string& password,
                                                  const std::optional<std::string>& currentPassword, Success success,
                                                  Failure failure) {
    MV_CHECK_MAIN_LOOP();
    // A missing current password falls back to the stored hash; an empty text does not, and is
    // hashed and sent as typed.
    if (!currentPassword) {
        updatePasswordWithPassword(password, std::move(success), std::move(failure));
        return;
    }
    const json parameters = {{"pw", passwordHashWithPassword(password)},
                             {"old_pw", passwordHashWithPassword(*currentPassword)}};
    updateInfoWithUrl(pathOf(MVAccountRequest::UpdatePassword), parameters, std::move(success), std::move(failure));
}

void MVAccountManager::updateSignWithSign(const std::string& sign, Success success, Failure failure) {
    MV_CHECK_MAIN_LOOP();
    updateInfoWithUrl(pathOf(MVAccountRequest::UpdateSign), json{{"sign", sign}}, std::move(success),
                      std::move(failure));
}

void MVAccountManager::updateTitleWithTitle(const std::string& title, TitleSuccess success, Failure failure) {
    MV_CHECK_MAIN_LOOP();
    // The reply may come after the account is gone. The refresh is then skipped, but success is
    // still called, as it needs nothing from the account.
    auto weak = weakFrom(this);
    postWithUrl(
        pathOf(MVAccountRequest::UpdateTitle), json{{"title", title}},
        [weak, success](const json& data) {
            if (auto self = weak.lock(); self && self->teacherProfileRefresher_)
                self->teacherProfileRefresher_();
            const json info = dictionaryValueForKey(dictionaryValueForKey(data, "ent"), "info");
            // Only keys that are present and not null are copied, the second under a new name:
            // {"title": "Tutor", "verify": null} gives {"title": "Tutor"}. Receivers must
            // therefore expect either key to be missing, or both.
            json titleInfo = json::object();
            if (auto it = info.find("title"); it != info.end() && !it->is_null())
                titleInfo["title"] = *it;
            if (auto it = info.find("verify"); it != info.end() && !it->is_null())
                titleInfo["titleVerifyStatus"] = *it;
            if (success)
                success(titleInfo);
        },
        failure);
}

void MVAccountManager::uploadAvatar(const std::string& jpegData, Success success, Failure failure) {
    MV_CHECK_MAIN_LOOP();
    // The route supplies the form part's name, the file name and the MIME type along with the
    // path, so a change to the upload's format belongs in the route table.
    const auto& route = accountRoute(MVAccountRequest::UploadAvatar);
    uploadFileWithUrl(std::string(route.path), json::object(), jpegData, std::string(route.filePart),
                      std::string(route.fileName), std::string(route.mimeType), std::move(success), std::move(failure));
}

void MVAccountManager::uploadAudio(const std::string& audioData, int64_t duration, Success success, Failure failure) {
    MV_CHECK_MAIN_LOOP();
    const auto& route = accountRoute(MVAccountRequest::UploadAudioBrief);
    // The length goes as a form parameter beside the file. The account's own duration and URL
    // change only through the merged reply.
    uploadFileWithUrl(std::string(route.path), json{{"audiolength", duration}}, audioData, std::string(route.filePart),
                      std::string(route.fileName), std::string(route.mimeType), std::move(success), std::move(failure));
}

// ---- forced sign-out

void MVAccountManager::receivePushMessage(const MVPushMessage& message) {
    MV_CHECK_MAIN_LOOP();
    if (message.type != MVPushMessageTypeForceSignOut)
        return;
    const auto ident = stringValueForKey(message.data, "loginident");
    // Both idents must exist and be equal. A notice for an earlier sign-in is ignored: with "A7"
    // stored, one that names "A6" does nothing. Without this test a late notice could end a newer
    // sign-in.
    if (!ident || !signInIdent() || *ident != *signInIdent())
        return;
    // Logged before userLogOut, which resets the mid to its default.
    spdlog::info("account: {} signed out by the service", mid());
    userLogOut();
    // Shown last, once the sign-out is done and the guest sign-up has been started; a notice
    // without "msg" shows nothing.
    showToast(stringValueForKey(message.data, "msg"));
}

// ---- hooks

std::optional<std::string> MVAccountManager::urlWithAction(int64_t action) const {
    MV_CHECK_MAIN_LOOP();
    switch (action) {
    case QBAccountActionGuestSignUp:
        return pathOf(MVAccountRequest::GuestSignUp);
    case QBAccountActionTokenNonce:
        return pathOf(MVAccountRequest::TokenNonce);
    case QBAccountActionTokenRenewal:
        return pathOf(MVAccountRequest::TokenRenewal);
    default:
        // For an action without a route the base class ends the operation as a failure and sends
        // no request.
        return std::nullopt;
    }
}

// Over the API's scheme setting (HTTPS unless plain HTTP is allowed and asked for).
void MVAccountManager::postWithUrl(const std::string& url, const json& parameters, PostSuccess success,
                                   MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    // The request layer hands its callback a second value that PostSuccess has no place for, so it
    // is dropped here. Failures pass through unchanged, and the base class reads their kind and
    // code to recognise a refused token.
    MVHttpRequest::postWithSuffix(
        url, parameters,
        [success = std::move(success)](const json& data, const std::optional<std::string>&) {
            if (success)
                success(data);
        },
        std::move(failure));
}

void MVAccountManager::uploadWithUrl(const std::string& url, const json& parameters,
                                     const std::optional<std::string>& data, const std::string& name,
                                     const std::string& fileName, const std::string& mimeType, PostSuccess success,
                                     MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    // The order differs from this method's own: here the parameters come after the description of
    // the file.
    MVHttpRequest::uploadWithSuffix(
        url, data, name, fileName, mimeType, parameters,
        [success = std::move(success)](const json& reply, const std::optional<std::string>&) {
            if (success)
                success(reply);
        },
        std::move(failure));
}

void MVAccountManager::showToast(const std::optional<std::string>& message) {
    MV_CHECK_MAIN_LOOP();
    // Token renewal clears the message of failures that are not to be shown, and those end here
    // without a value.
    if (message)
        QBNotice::showText(*message);
}

// ---- stored form

void MVAccountManager::describeProperties(QBPropertyTable<MVAccountManager>& table) {
    MV_CHECK_MAIN_LOOP();
    // A dotted server key walks into nested objects: {"member_info": {"gov": 515}} sets the
    // special type to 515. The defaults given for identity type and gender repeat the member
    // initialisers, and the two must be changed together. The first name in each entry is the one
    // used in the saved file, so renaming it loses values already stored.
    table
        .property("identityType", &MVAccountManager::identityType_,
                  {.server = {"member_info.cate"}, .defaultValue = MVIdentityTypeStudent})
        .property("birthday", &MVAccountManager::birthday_, {.server = {"member_info.birthday"}})
        .property("gender", &MVAccountManager::gender_, {.server = {"member_info.gender"}, .defaultValue = 1})
        .property("name", &MVAccountManager::name_, {.server = {"member_info.name"}})
        .property("sign", &MVAccountManager::sign_, {.server = {"member_info.sign"}})
        .property("title", &MVAccountManager::title_, {.server = {"member_info.title"}})
        .property("avatarThumbUrl", &MVAccountManager::avatarThumbUrl_, {.server = {"member_info.avatar"}})
        .property("avatarOriUrl", &MVAccountManager::avatarOriUrl_, {.server = {"member_info.origavatar"}})
        .property("audioBriefUrl", &MVAccountManager::audioBriefUrl_, {.server = {"member_info.audiobrief"}})
        .property("audioBriefDuration", &MVAccountManager::audioBriefDuration_, {.server = {"member_info.audiolength"}})
        .property("specialType", &MVAccountManager::specialType_, {.server = {"member_info.gov"}});
}
