/*
 * Keeps the signed-in account, guest or user, in step with the service, the stored file and the
 * rest of the application. Replies are merged into the fields, the file is written, and only then
 * do notifications and callbacks go out, so listeners find the new state in place. Guest sign-up
 * and token renewal each run one request at a time, with later callers joining a waiting list. A
 * renewal takes two requests, first for a nonce and then for the token, and a refused token
 * replaces the account with a new guest. Request callbacks hold the manager weakly and do nothing
 * once it is gone.
 */
#include "Account/QBAccountManager.h"

#include "Account/MVAccountFields.h"
#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/QBHttpRequest.h"

#include "platform/Application.h"
#include "platform/Files.h"
#include "platform/MainLoopChecker.h"
#include "platform/Md5.h"
#include "platform/RunLoop.h"

#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

using nlohmann::json;
using namespace account_fields;

namespace {

// Either code counts as a refused token, and in the second step of a renewal that signs the
// account out. Other codes leave the account as it is.
constexpr int64_t kRefusedTokenStatus = 401;
constexpr int64_t kRefusedTokenRet = -11;
// Takes the place of a missing password hash or nonce in the text that tokenKey hashes, so
// changing it changes the key of an account without a password hash.
constexpr char kNull[] = "(null)";

bool isRefusedToken(int64_t errorCode) {
    return errorCode == kRefusedTokenStatus || errorCode == kRefusedTokenRet;
}

// The nonce as the service sent it, text or number; anything else is no nonce.
std::optional<json> nonceValue(const json& data) {
    if (!data.is_object())
        return std::nullopt;
    auto it = data.find("nonce");
    if (it == data.end() || !(it->is_string() || it->is_number()))
        return std::nullopt;
    // The value keeps its JSON type, so it can be sent back exactly as it was received.
    return *it;
}

std::string nonceText(const json& nonce) {
    // Dumping a string would put quotation marks around it and change the hashed key, so text is
    // taken out directly. The number 123 becomes the text 123.
    return nonce.is_string() ? nonce.get<std::string>() : nonce.dump();
}

} // namespace

QBAccountManager::~QBAccountManager() = default;

std::weak_ptr<QBAccountManager> QBAccountManager::weakSelf() {
    // shared_from_this works only once a shared pointer owns the object and throws before that, so
    // this must not be called from the constructor. The observers are therefore registered in
    // didCreate.
    return std::static_pointer_cast<QBAccountManager>(shared_from_this());
}

// ---- creation

void QBAccountManager::didCreate() {
    auto& center = platform::NotificationCenter::defaultCenter();
    auto weak = weakSelf();
    activeToken_ = center.addObserver(platform::Application::DidBecomeActiveNotification, nullptr,
                                      [weak](const platform::Notification&) {
                                          if (auto self = weak.lock())
                                              self->appDidBecomeActive();
                                      });
    refreshToken_ =
        center.addObserver(kHttpRequestNeedRefreshTokenNotification, nullptr, [weak](const platform::Notification&) {
            if (auto self = weak.lock())
                self->needRefreshToken();
        });
}

// ---- notifications

void QBAccountManager::postAccountNotification(const char* name) {
    auto& center = platform::NotificationCenter::defaultCenter();
    // The view makes the comparisons below go by the text of the name instead of by the address of
    // the pointer.
    const std::string_view detailed = name;
    center.post(name);
    // The summaries follow their detailed notification for every observer, whenever it registered.
    std::vector<const char*> summaries;
    if (detailed == kNotificationAccountGuestWillSignUp || detailed == kNotificationAccountUserWillSignIn) {
        summaries = {kNotificationAccountAccountWillSignIn};
    } else if (detailed == kNotificationAccountGuestDidSignUp || detailed == kNotificationAccountUserDidSignIn) {
        summaries = {kNotificationAccountAccountDidSignIn, kNotificationAccountAccountDidChanged,
                     kNotificationAccountCanUpdateData};
    } else if (detailed == kNotificationAccountGuestWillSignOut || detailed == kNotificationAccountUserWillSignOut) {
        summaries = {kNotificationAccountAccountWillSignOut};
    } else if (detailed == kNotificationAccountGuestDidSignOut || detailed == kNotificationAccountUserDidSignOut) {
        summaries = {kNotificationAccountAccountDidSignOut, kNotificationAccountAccountDidChanged};
    } else if (detailed == kNotificationAccountTokenDidUpdate) {
        // A renewed token belongs to the same account, so no change of account is announced, only
        // that data can be updated again.
        summaries = {kNotificationAccountCanUpdateData};
    }
    // Summaries go straight to the centre and not back through this method, so they never bring on
    // further summaries.
    for (const char* summary : summaries)
        center.post(summary);
}

// ---- guest sign-up

void QBAccountManager::guestSignUpWithSuccess(Success success, Failure failure) {
    MV_CHECK_MAIN_LOOP();
    // The waiter is listed before the checks, so a caller that arrives during a running sign-up
    // shares its outcome, and a missing address is reported to it as well.
    guestWaiters_.push_back({std::move(success), std::move(failure)});
    if (guestSigningUp_)
        return;
    auto url = urlWithAction(QBAccountActionGuestSignUp);
    if (!url) {
        finishGuestSignUp(false, std::nullopt);
        return;
    }
    // Raised before the request is sent because postWithUrl may answer before it returns, as the
    // version below does. Raised afterwards, the flag would stay up for good and block later
    // sign-ups.
    guestSigningUp_ = true;
    auto weak = weakSelf();
    postWithUrl(
        *url, json::object(),
        [weak](const json& data) {
            if (auto self = weak.lock()) {
                // The account is complete and saved before the waiters run. The flag is still up
                // during the notifications, so an observer that asks for a guest sign-up joins
                // this one and also hears of its success.
                self->didSignUpGuest(data);
                self->finishGuestSignUp(true, std::nullopt);
            }
        },
        [weak](int64_t, const std::optional<std::string>& message) {
            if (auto self = weak.lock())
                self->finishGuestSignUp(false, message);
        });
}

void QBAccountManager::didSignUpGuest(const json& data) {
    // Observers of this notification still see the account as it was, since no field has changed
    // yet.
    postAccountNotification(kNotificationAccountGuestWillSignUp);
    signInStatus_ = QBAccountSignInStatusGuest;
    signInType_ = QBAccountSignInTypePhone;
    updateWithJsonDictionary(data);
    saveAccountImmediately();
    spdlog::info("account: guest signed up as {}", mid_);
    postAccountNotification(kNotificationAccountGuestDidSignUp);
}

void QBAccountManager::finishGuestSignUp(bool succeeded, const std::optional<std::string>& message) {
    // The flag is lowered and the list emptied before any callback runs. A callback can then start
    // a new sign-up, whose waiter goes into a fresh list and is not touched by this loop.
    guestSigningUp_ = false;
    auto waiters = std::move(guestWaiters_);
    guestWaiters_.clear();
    if (!succeeded)
        spdlog::warn("account: guest sign-up failed");
    for (auto& waiter : waiters) {
        if (succeeded && waiter.success)
            waiter.success();
        else if (!succeeded && waiter.failure)
            waiter.failure(message);
    }
}

// ---- token renewal

std::string QBAccountManager::tokenKey(const std::optional<std::string>& passwordHash,
                                       const std::optional<std::string>& nonce, int64_t mid) {
    // The parts are joined without separators in the order password hash, nonce, mid. A hash of
    // "ab", a nonce of "12" and a mid of 7 give the MD5 of "ab127", and without a hash that of
    // "(null)127".
    return platform::md5Hex(passwordHash.value_or(kNull) + nonce.value_or(kNull) + std::to_string(mid));
}

void QBAccountManager::updateTokenWithSuccess(Success success, Failure failure) {
    MV_CHECK_MAIN_LOOP();
    renewalWaiters_.push_back({std::move(success), std::move(failure)});
    if (renewing_)
        return;
    auto url = urlWithAction(QBAccountActionTokenNonce);
    if (!url) {
        finishRenewal(false, std::nullopt);
        return;
    }
    // Must precede the request for the same reason as in the guest sign-up: an immediate failure
    // lowers the flag before postWithUrl returns.
    renewing_ = true;
    // The mid is remembered because the account can change between the requests. Each later step
    // compares it with the current one before it touches the account.
    const int64_t renewalMid = mid_;
    auto weak = weakSelf();
    postWithUrl(
        *url, json{{"mid", renewalMid}},
        [weak, renewalMid](const json& data) {
            if (auto self = weak.lock())
                self->requestTokenRenewal(renewalMid, data);
        },
        [weak](int64_t errorCode, const std::optional<std::string>&) {
            auto self = weak.lock();
            if (!self)
                return;
            // A refused nonce request leaves the account signed in, so the request layer asks for a renewal
            // right after this callback; that one is this renewal's own echo, and would repeat for ever.
            if (isRefusedToken(errorCode) && self->mid_ != 0) {
                self->ignoreNextRefresh_ = true;
                std::weak_ptr<QBAccountManager> again = self;
                // Lowers the flag on a later turn of the main loop in case no echo came, so that a
                // genuine request for a renewal is not swallowed later.
                platform::RunLoop::main().post([again] {
                    if (auto s = again.lock())
                        s->ignoreNextRefresh_ = false;
                });
            }
            self->finishRenewal(false, std::nullopt);
        });
}

void QBAccountManager::requestTokenRenewal(int64_t renewalMid, const json& nonceData) {
    auto url = urlWithAction(QBAccountActionTokenRenewal);
    auto nonce = nonceValue(nonceData);
    // Without a nonce the key cannot be right; asking anyway would end in a refusal that signs the user out.
    if (!url || !nonce || renewalMid != mid_) {
        if (!nonce)
            spdlog::warn("account: token nonce reply without a nonce");
        finishRenewal(false, std::nullopt);
        return;
    }
    // The key is hashed from the nonce's plain text, while the nonce itself travels in its
    // original type.
    json parameters = {{"mid", mid_}, {"key", tokenKey(passwordHash_, nonceText(*nonce), mid_)}, {"nonce", *nonce}};
    if (isUserSignIn() && signInIdent_)
        parameters["loginident"] = *signInIdent_;
    auto weak = weakSelf();
    postWithUrl(
        *url, parameters,
        [weak, renewalMid](const json& data) {
            auto self = weak.lock();
            if (!self)
                return;
            // The reply must name the current account, and that account must be the one the
            // renewal began with. If it began for 5 and 9 is signed in now, the token for 5 is
            // dropped. A reply without a mid reads as 0 and so does not match a nonzero mid.
            if (int64ValueForKey(data, "mid", 0) != self->mid_ || renewalMid != self->mid_) {
                spdlog::warn("account: token reply for another account dropped");
                self->finishRenewal(false, std::nullopt);
                return;
            }
            // Merging and saving come before the notification so that observers can already use
            // the new token. The renewal still counts as running at that point, so an observer
            // asking for another one joins it.
            self->updateWithJsonDictionary(data);
            self->saveAccountImmediately();
            spdlog::info("account: token renewed for {}", self->mid_);
            self->postAccountNotification(kNotificationAccountTokenDidUpdate);
            self->finishRenewal(true, std::nullopt);
        },
        [weak, renewalMid](int64_t errorCode, const std::optional<std::string>& message) {
            auto self = weak.lock();
            if (!self)
                return;
            // A refusal meant for an account that has meanwhile changed must not sign out the new one.
            if (!isRefusedToken(errorCode) || renewalMid != self->mid_) {
                self->finishRenewal(false, std::nullopt);
                return;
            }
            spdlog::warn("account: token of {} refused, signing out", self->mid_);
            // The status has to be read before signing out, since that resets it. It decides only
            // which pair of notifications goes out.
            if (self->signInStatus_ == QBAccountSignInStatusUser)
                self->userSignOut();
            else
                self->guestSignOut();
            // The signed-out account is replaced by a guest at once, and nobody waits for the
            // result. The renewal is finished last, so requests for a renewal raised during the
            // sign-out join this one instead of starting another with a mid of 0.
            self->guestSignUpWithSuccess(nullptr, nullptr);
            self->finishRenewal(false, message);
        });
}

void QBAccountManager::finishRenewal(bool succeeded, const std::optional<std::string>& message) {
    renewing_ = false;
    // The wish for a toast is taken and cleared before the waiters run, because a waiter may start
    // a new renewal with a wish of its own.
    const bool showFailure = renewalShowsFailure_;
    renewalShowsFailure_ = false;
    auto waiters = std::move(renewalWaiters_);
    renewalWaiters_.clear();
    for (auto& waiter : waiters) {
        if (succeeded && waiter.success)
            waiter.success();
        else if (!succeeded && waiter.failure)
            waiter.failure(message);
    }
    if (!succeeded && showFailure)
        showToast(message);
}

void QBAccountManager::renewTokenShowingFailure() {
    // Set before the call, since a renewal without an address finishes inside it. If a renewal is
    // already running, its failure will now be shown too, even if it was started silently.
    renewalShowsFailure_ = true;
    updateTokenWithSuccess(nullptr, nullptr);
}

namespace {

// The callers of the account's requests hear only the message of a failure.
QBAccountManager::PostFailure messageOnly(QBAccountManager::Failure failure) {
    // The wrapper can be called even when the caller gave no failure block, so the request code
    // needs no check for that case.
    return [failure = std::move(failure)](int64_t, const std::optional<std::string>& message) {
        if (failure)
            failure(message);
    };
}

// A profile reply is merged into the account and saved before the caller hears of it.
QBAccountManager::PostSuccess mergeReplyThen(std::weak_ptr<QBAccountManager> weak, QBAccountManager::Success success) {
    return [weak = std::move(weak), success = std::move(success)](const nlohmann::json& reply) {
        auto self = weak.lock();
        if (!self)
            return;
        self->updateWithJsonDictionary(reply);
        self->saveAccountImmediately();
        if (success)
            success();
    };
}

} // namespace

// ---- sign-in

void QBAccountManager::userSignInWithUrl(const std::string& url, const json& parameters,
                                         const std::optional<std::string>& passwordHash, int64_t signInWithType,
                                         Success success, Failure failure) {
    MV_CHECK_MAIN_LOOP();
    auto weak = weakSelf();
    postWithUrl(
        url, parameters,
        [weak, passwordHash, signInWithType, success](const json& data) {
            auto self = weak.lock();
            if (!self)
                return;
            // A reply that is not an object becomes an empty one, so that the password hash can
            // still be added to it.
            json reply = data.is_object() ? data : json::object();
            // A hash in the reply takes precedence over the one from the caller. Keeping one
            // matters because token renewal builds its key from it.
            if (!reply.contains("pw") && passwordHash)
                reply["pw"] = *passwordHash;
            // Set before the switch so that observers of the sign-in notifications can already
            // read it.
            if (signInWithType == QBAccountSignInRoadRegister)
                self->isSignInWithRegister_ = true;
            self->switchToUser(QBAccountSignInTypePhone, reply);
            if (success)
                success();
        },
        messageOnly(std::move(failure)));
}

void QBAccountManager::userSignInWithUrlParametersSignInType(const std::string& url, const json& parameters,
                                                             int64_t signInType, Success success, Failure failure) {
    MV_CHECK_MAIN_LOOP();
    auto weak = weakSelf();
    postWithUrl(
        url, parameters,
        [weak, signInType, success](const json& data) {
            auto self = weak.lock();
            if (!self)
                return;
            // The sign-in type comes from the caller here, and no password hash is added, so the
            // account has one only if the reply carries it.
            self->switchToUser(signInType, data);
            if (success)
                success();
        },
        messageOnly(std::move(failure)));
}

void QBAccountManager::switchToUser(int64_t platform, const json& reply) {
    // Clears the previous account first. Merging leaves a field alone when its key is missing, so
    // without this an old phone number or token could end up in the new account.
    guestSignOut();
    postAccountNotification(kNotificationAccountUserWillSignIn);
    signInStatus_ = QBAccountSignInStatusUser;
    signInType_ = platform;
    updateWithJsonDictionary(reply);
    saveAccountImmediately();
    spdlog::info("account: user {} signed in", mid_);
    postAccountNotification(kNotificationAccountUserDidSignIn);
}

// ---- profile

void QBAccountManager::updateInfoWithUrl(const std::string& url, const json& parameters, Success success,
                                         Failure failure) {
    MV_CHECK_MAIN_LOOP();
    auto weak = weakSelf();
    postWithUrl(url, parameters, mergeReplyThen(weak, std::move(success)), messageOnly(std::move(failure)));
}

void QBAccountManager::uploadFileWithUrl(const std::string& url, const json& parameters,
                                         const std::optional<std::string>& data, const std::string& name,
                                         const std::string& fileName, const std::string& mimeType, Success success,
                                         Failure failure) {
    MV_CHECK_MAIN_LOOP();
    auto weak = weakSelf();
    uploadWithUrl(url, parameters, data, name, fileName, mimeType, mergeReplyThen(weak, std::move(success)),
                  messageOnly(std::move(failure)));
}

// ---- sign-out

void QBAccountManager::signOutWithNotifications(const char* willName, const char* didName) {
    // The first notification goes out while the old account can still be read, the second once the
    // fields are back to their defaults and the save has been attempted.
    postAccountNotification(willName);
    // Kept for the log line, because the defaults set mid_ to 0.
    const int64_t oldMid = mid_;
    setDefaultValues();
    saveAccountImmediately();
    spdlog::info("account: {} signed out", oldMid);
    postAccountNotification(didName);
}

void QBAccountManager::guestSignOut() {
    MV_CHECK_MAIN_LOOP();
    signOutWithNotifications(kNotificationAccountGuestWillSignOut, kNotificationAccountGuestDidSignOut);
}

void QBAccountManager::userSignOut() {
    MV_CHECK_MAIN_LOOP();
    signOutWithNotifications(kNotificationAccountUserWillSignOut, kNotificationAccountUserDidSignOut);
}

void QBAccountManager::userLogOut() {
    MV_CHECK_MAIN_LOOP();
    userSignOut();
    // If this sign-up fails, the status stays at none and the next activation of the application
    // tries again.
    guestSignUpWithSuccess(nullptr, nullptr);
}

// ---- reactions

void QBAccountManager::appDidBecomeActive() {
    MV_CHECK_MAIN_LOOP();
    if (signInStatus_ == QBAccountSignInStatusNone)
        guestSignUpWithSuccess(nullptr, nullptr);
    else
        renewTokenShowingFailure();
}

void QBAccountManager::needRefreshToken() {
    MV_CHECK_MAIN_LOOP();
    // Swallows a single request, the echo of a refused nonce request, and lowers the flag so that
    // the next one is served.
    if (ignoreNextRefresh_) {
        ignoreNextRefresh_ = false;
        return;
    }
    renewTokenShowingFailure();
}

// ---- hooks

std::optional<std::string> QBAccountManager::urlWithAction(int64_t /*action*/) const {
    // With no address from here, guest sign-up and token renewal end in failure without sending
    // anything.
    return std::nullopt;
}

void QBAccountManager::postWithUrl(const std::string&, const json&, PostSuccess, PostFailure failure) {
    // Fails at once, inside the call. The code 0 is not one of the refused-token codes, so this
    // failure never signs anyone out.
    if (failure)
        failure(0, std::nullopt);
}

void QBAccountManager::uploadWithUrl(const std::string&, const json&, const std::optional<std::string>&,
                                     const std::string&, const std::string&, const std::string&, PostSuccess,
                                     PostFailure failure) {
    if (failure)
        failure(0, std::nullopt);
}

void QBAccountManager::updateWithJsonDictionary(const json& d) {
    if (!d.is_object())
        return;
    // A mid that is missing or not a number keeps the present one, so a profile reply without it
    // does not lose the account's identity.
    if (auto it = d.find("mid"); it != d.end() && it->is_number())
        mid_ = int64ValueForKey(d, "mid", mid_);
    // These are the service's key names, and some differ from those in the file: "area" is stored
    // as "region", "pw" as "passwordHash" and "loginident" as "signInIdent".
    mergeText(d, "area", region_);
    mergeText(d, "phone", phone_);
    mergeText(d, "pw", passwordHash_);
    mergeText(d, "token", token_);
    mergeText(d, "loginident", signInIdent_);
}

void QBAccountManager::showToast(const std::optional<std::string>&) {}

// ---- stored form

void QBAccountManager::setDefaultValues() {
    QBModel::setDefaultValues();
    mid_ = 0;
    signInStatus_ = QBAccountSignInStatusNone;
    signInType_ = QBAccountSignInTypePhone;
    passwordHash_.reset();
    token_.reset();
    region_.reset();
    phone_.reset();
    signInIdent_.reset();
}

std::optional<json> QBAccountManager::propertyJSONDictionary() const {
    auto d = QBModel::propertyJSONDictionary().value_or(json::object());
    d["mid"] = mid_;
    // Absent texts write no key, so they are still absent after reading the file back, while mid,
    // status and type are always written.
    setText(d, "region", region_);
    setText(d, "phone", phone_);
    setText(d, "passwordHash", passwordHash_);
    setText(d, "token", token_);
    setText(d, "signInIdent", signInIdent_);
    d["signInStatus"] = signInStatus_;
    d["signInType"] = signInType_;
    return d;
}

void QBAccountManager::mergeValuesFromPropertyJSONDictionary(const json& d) {
    QBModel::mergeValuesFromPropertyJSONDictionary(d);
    // The present value serves as the fallback, so an incomplete file changes only the fields it
    // holds. The keys must match those written by propertyJSONDictionary.
    mid_ = int64ValueForKey(d, "mid", mid_);
    mergeText(d, "region", region_);
    mergeText(d, "phone", phone_);
    mergeText(d, "passwordHash", passwordHash_);
    mergeText(d, "token", token_);
    mergeText(d, "signInIdent", signInIdent_);
    signInStatus_ = integerValueForKey(d, "signInStatus", signInStatus_);
    signInType_ = integerValueForKey(d, "signInType", signInType_);
}

bool QBAccountManager::saveAccountImmediately() {
    MV_CHECK_MAIN_LOOP();
    // A class without a save path is not stored, and the result is then false.
    auto path = objectClass().savePath();
    if (!path)
        return false;
    return writeOwnerOnlyFile(*path, propertyJSONData().value_or(std::string()));
}

bool QBAccountManager::writeOwnerOnlyFile(const std::filesystem::path& path, std::string_view bytes) {
    std::error_code ec;
    const auto folder = path.parent_path();
    if (!folder.empty()) {
        // An existing folder is no error here. Its permissions are set again on each save, so a
        // folder made earlier with wider access is narrowed to its owner.
        std::filesystem::create_directories(folder, ec);
        if (!ec)
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace, ec);
        if (ec) {
            spdlog::error("account: file not saved, its folder is not usable: {}", ec.message());
            return false;
        }
    }
    std::filesystem::path temporary = path;
    // The temporary file sits beside the target, so the later rename stays within one folder.
    temporary += ".tmp";
    // The temporary file is made owner-only before anything is written to it, so the rename carries that mode.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    // The mode given to open applies only to a newly created file, so fchmod also covers a
    // leftover temporary file with another mode. A symbolic link in its place makes open fail.
    if (fd < 0 || ::fchmod(fd, 0600) != 0) {
        // Saved at once, because close and the logging can overwrite errno.
        const int err = errno;
        if (fd >= 0)
            ::close(fd);
        spdlog::error("account: file not saved: {}", std::strerror(err));
        return false;
    }
    ::close(fd);
    if (!platform::replaceFile(path, temporary, bytes)) {
        spdlog::error("account: file not saved: {}", std::strerror(errno));
        return false;
    }
    return true;
}
