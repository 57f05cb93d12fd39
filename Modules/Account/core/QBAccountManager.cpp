/*
 * Keeps one account moving between no sign-in, guest and user, and renews its token. Each change
 * of sign-in posts a "will" notification, changes the values, raises signInGeneration_, saves the
 * file and then posts the "did" notification. Renewal takes two requests, a nonce and then a key
 * made from it, and uses the generation to drop answers that belong to an earlier sign-in.
 * Concurrent callers of a guest sign-up or a renewal share one request and are answered together.
 * Paths, transport and messages come from virtual hooks, whose versions here fail or do nothing.
 */
#include "Account/QBAccountManager.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/QBHttpRequest.h"

#include "platform/Application.h"
#include "platform/Files.h"
#include "platform/MainLoopChecker.h"
#include "platform/Md5.h"
#include "platform/RunLoop.h"
#include "platform/SharedFrom.h"

#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

using nlohmann::json;

namespace {

constexpr int64_t kRefusedTokenStatus = 401;
constexpr int64_t kRefusedTokenRet = -11;
// Hashed in place of a missing password hash or nonce. The text is part of the token key, so
// changing it changes the key of every account without a password hash.
constexpr char kNull[] = "(null)";

// The status is the transport's and the ret the service's: the same number of the other kind is another failure.
bool isRefusedToken(const QBError& error) {
    return (error.errorType == QBErrorTypeNetwork && error.errorCode == kRefusedTokenStatus) ||
           (error.errorType == QBErrorTypeServer && error.errorCode == kRefusedTokenRet);
}

// A failure the callers hear of without a text to show: its kind and code stay.
QBError withoutMessage(QBError error) {
    error.errMessage.reset();
    return error;
}

// The nonce as the service sent it, text or number; anything else is no nonce.
std::optional<json> nonceValue(const json& data) {
    if (!data.is_object())
        return std::nullopt;
    auto it = data.find("nonce");
    if (it == data.end() || !(it->is_string() || it->is_number()))
        return std::nullopt;
    // Returned as JSON and not as text, because the renewal request sends the nonce back in the
    // type it came in.
    return *it;
}

std::string nonceText(const json& nonce) {
    // dump() would put quotation marks around a text and so change the key; a text is therefore
    // taken as it is, while the number 42 becomes "42".
    return nonce.is_string() ? nonce.get<std::string>() : nonce.dump();
}

} // namespace

QBAccountManager::~QBAccountManager() = default;

// ---- creation

void QBAccountManager::didCreate() {
    auto& center = platform::NotificationCenter::defaultCenter();
    // Both observers hold the account weakly, so they do not keep it alive. weakFrom needs an
    // object already owned by a shared_ptr, so this runs after construction.
    auto weak = weakFrom(this);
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
    // As a string_view the name is compared by its characters; comparing const char pointers would
    // compare addresses.
    const std::string_view detailed = name;
    center.post(name);
    // The summaries follow their detailed notification for every observer, whenever it registered.
    std::vector<const char*> summaries;
    if (detailed == kNotificationAccountGuestWillSignUp || detailed == kNotificationAccountUserWillSignIn) {
        summaries = {kNotificationAccountAccountWillSignIn};
    } else if (detailed == kNotificationAccountGuestDidSignUp || detailed == kNotificationAccountUserDidSignIn) {
        // After the detailed notification observers get "did sign in", then "did changed", then
        // "can update data", in this order. A sign-out posts no "can update data", and a renewed
        // token posts only that one.
        summaries = {kNotificationAccountAccountDidSignIn, kNotificationAccountAccountDidChanged,
                     kNotificationAccountCanUpdateData};
    } else if (detailed == kNotificationAccountGuestWillSignOut || detailed == kNotificationAccountUserWillSignOut) {
        summaries = {kNotificationAccountAccountWillSignOut};
    } else if (detailed == kNotificationAccountGuestDidSignOut || detailed == kNotificationAccountUserDidSignOut) {
        summaries = {kNotificationAccountAccountDidSignOut, kNotificationAccountAccountDidChanged};
    } else if (detailed == kNotificationAccountTokenDidUpdate) {
        summaries = {kNotificationAccountCanUpdateData};
    }
    for (const char* summary : summaries)
        center.post(summary);
}

// ---- guest sign-up

void QBAccountManager::guestSignUpWithSuccess(Success success, Failure failure) {
    MV_CHECK_MAIN_LOOP();
    // Queued before the test below, so a caller who arrives during a running sign-up is answered
    // by that request and no second guest is made.
    guestWaiters_.push_back({std::move(success), std::move(failure)});
    if (guestSigningUp_)
        return;
    auto url = urlWithAction(QBAccountActionGuestSignUp);
    if (!url) {
        finishGuestSignUp(false, QBError{});
        return;
    }
    // Set before the post, because a transport may fail at once, inside the call, as the base hook
    // does. Setting it afterwards would undo finishGuestSignUp's reset and block later sign-ups.
    guestSigningUp_ = true;
    auto weak = weakFrom(this);
    postWithUrl(
        *url, json::object(),
        [weak](const json& data) {
            if (auto self = weak.lock()) {
                // A user who signed in while the guest's answer was on its way keeps her sign-in: the guest
                // account goes unused.
                if (self->signInStatus_ != QBAccountSignInStatusUser)
                    self->didSignUpGuest(data);
                else
                    spdlog::info("account: a guest sign-up answered after user {} signed in; kept her", self->mid_);
                // Waiters hear success even when a user was kept: an account is in place, though
                // not a guest's.
                self->finishGuestSignUp(true, QBError{});
            }
        },
        [weak](const QBError& error) {
            if (auto self = weak.lock())
                self->finishGuestSignUp(false, error);
        });
}

void QBAccountManager::didSignUpGuest(const json& data) {
    postAccountNotification(kNotificationAccountGuestWillSignUp);
    signInStatus_ = QBAccountSignInStatusGuest;
    signInType_ = QBAccountSignInTypePhone;
    // Raised before the reply is merged, so a renewal begun under the earlier state no longer
    // counts as current.
    ++signInGeneration_;
    updateWithJsonDictionary(data);
    // Saved before the notification, so observers act on an account that has already been handed
    // to the file.
    saveAccountImmediately();
    spdlog::info("account: guest signed up as {}", mid_);
    postAccountNotification(kNotificationAccountGuestDidSignUp);
}

void QBAccountManager::finishGuestSignUp(bool succeeded, const QBError& error) {
    guestSigningUp_ = false;
    // The flag is cleared and the list emptied before any callback runs. A callback may ask for a
    // guest sign-up again; it then starts a new request with a list of its own and does not alter
    // the one being walked.
    auto waiters = std::move(guestWaiters_);
    guestWaiters_.clear();
    if (!succeeded)
        spdlog::warn("account: guest sign-up failed");
    for (auto& waiter : waiters) {
        // Either callback may be empty: the account's own calls pass nullptr for both.
        if (succeeded && waiter.success)
            waiter.success();
        else if (!succeeded && waiter.failure)
            waiter.failure(error);
    }
}

// ---- token renewal

std::string QBAccountManager::tokenKey(const std::optional<std::string>& passwordHash,
                                       const std::optional<std::string>& nonce, int64_t mid) {
    MV_CHECK_MAIN_LOOP();
    return platform::md5Hex(passwordHash.value_or(kNull) + nonce.value_or(kNull) + std::to_string(mid));
}

// One renewal attempt, shared by the callbacks of its two requests. The generation and mid are
// copied at the start and stay unchanged, which lets a late answer be compared with the account as
// it is by then.
struct QBAccountManager::Renewal {
    uint64_t generation = 0;
    int64_t mid = 0;
    std::vector<Waiter> waiters;
    // Whether a failure is shown once (the renewals the account starts itself).
    bool showsFailure = false;
};

bool QBAccountManager::isCurrent(const Renewal& renewal) const {
    // The mid alone is not enough: user 5 at generation 3 who signs in again is still 5, but at
    // generation 5, since switchToUser counts the sign-out and the sign-in. The mid is compared as
    // well because a merged reply can change it without raising the generation.
    return renewal.generation == signInGeneration_ && renewal.mid == mid_;
}

void QBAccountManager::updateTokenWithSuccess(Success success, Failure failure) {
    MV_CHECK_MAIN_LOOP();
    // Renewals asked for by callers report only through their callbacks; they show no message
    // unless one of the account's own renewals joins.
    startOrJoinRenewal({std::move(success), std::move(failure)}, false);
}

void QBAccountManager::startOrJoinRenewal(Waiter waiter, bool showsFailure) {
    // Only a renewal for this very sign-in is joined; one left over from an earlier sign-in runs out on its own
    // and must not take the new sign-in's callers with it.
    if (renewal_ && isCurrent(*renewal_)) {
        renewal_->waiters.push_back(std::move(waiter));
        // Once one participant wants the failure shown it stays so, and finishRenewal shows it a
        // single time for the whole group.
        renewal_->showsFailure = renewal_->showsFailure || showsFailure;
        return;
    }
    auto renewal = std::make_shared<Renewal>();
    renewal->generation = signInGeneration_;
    renewal->mid = mid_;
    renewal->waiters.push_back(std::move(waiter));
    renewal->showsFailure = showsFailure;
    auto url = urlWithAction(QBAccountActionTokenNonce);
    if (!url) {
        finishRenewal(renewal, false, QBError{});
        return;
    }
    // Stored before the post for the case of a failure inside the call: finishRenewal then clears
    // it. Stored afterwards, a finished renewal would remain and later callers would join it
    // without ever being answered.
    renewal_ = renewal;
    auto weak = weakFrom(this);
    postWithUrl(
        *url, json{{"mid", renewal->mid}},
        [weak, renewal](const json& data) {
            if (auto self = weak.lock())
                self->requestTokenRenewal(renewal, data);
        },
        [weak, renewal](const QBError& error) {
            auto self = weak.lock();
            if (!self)
                return;
            // A refused nonce request leaves the account signed in, so the request layer asks for a renewal
            // right after this callback; that one is this renewal's own echo, and would repeat for ever.
            if (isRefusedToken(error) && self->mid_ != 0 && self->isCurrent(*renewal)) {
                self->ignoreNextRefresh_ = true;
                std::weak_ptr<QBAccountManager> again = self;
                // Takes the flag back on a later turn of the loop. If the expected echo did not
                // come, the flag would otherwise swallow the next genuine refresh request.
                platform::RunLoop::main().post([again] {
                    if (auto s = again.lock())
                        s->ignoreNextRefresh_ = false;
                });
            }
            // Without its message the error reaches the waiters, but showsFailure has nothing to
            // show.
            self->finishRenewal(renewal, false, withoutMessage(error));
        });
}

void QBAccountManager::requestTokenRenewal(const std::shared_ptr<Renewal>& renewal, const json& nonceData) {
    auto url = urlWithAction(QBAccountActionTokenRenewal);
    auto nonce = nonceValue(nonceData);
    // Without a nonce the key cannot be right; asking anyway would end in a refusal that signs the user out.
    if (!url || !nonce || !isCurrent(*renewal)) {
        if (!nonce)
            spdlog::warn("account: token nonce reply without a nonce");
        finishRenewal(renewal, false, QBError{});
        return;
    }
    // The nonce appears in two forms: as text inside the key and in its original JSON type beside
    // it. The number 42 is hashed as 42 and sent as 42, not as "42".
    json parameters = {{"mid", mid_}, {"key", tokenKey(passwordHash_, nonceText(*nonce), mid_)}, {"nonce", *nonce}};
    if (isUserSignIn() && signInIdent_)
        parameters["loginident"] = *signInIdent_;
    auto weak = weakFrom(this);
    postWithUrl(
        *url, parameters,
        [weak, renewal](const json& data) {
            auto self = weak.lock();
            if (!self)
                return;
            // Tested before the merge, which would overwrite mid_ and leave nothing to compare. A
            // reply without a mid counts as 0 and is dropped for any account whose mid is not 0.
            if (int64ValueForKey(data, "mid", 0) != self->mid_ || !self->isCurrent(*renewal)) {
                spdlog::warn("account: token reply for another sign-in dropped");
                self->finishRenewal(renewal, false, QBError{});
                return;
            }
            // Merge, save, notification, waiters: whoever is told of the renewal already finds the
            // new token in the account.
            self->updateWithJsonDictionary(data);
            self->saveAccountImmediately();
            spdlog::info("account: token renewed for {}", self->mid_);
            self->postAccountNotification(kNotificationAccountTokenDidUpdate);
            self->finishRenewal(renewal, true, QBError{});
        },
        [weak, renewal](const QBError& error) {
            auto self = weak.lock();
            if (!self)
                return;
            // A refusal meant for a sign-in that has since ended must not sign out the one in place, even when
            // it is the same user again.
            if (!isRefusedToken(error) || !self->isCurrent(*renewal)) {
                self->finishRenewal(renewal, false, withoutMessage(error));
                return;
            }
            spdlog::warn("account: token of {} refused, signing out", self->mid_);
            // From here on the renewal is no longer current, as the sign-out raises the
            // generation; the test above therefore has to come first.
            if (self->signInStatus_ == QBAccountSignInStatusUser)
                self->userSignOut();
            else
                self->guestSignOut();
            // Started at once so the app does not stay without an account. Nobody waits for this
            // sign-up, hence the empty callbacks.
            self->guestSignUpWithSuccess(nullptr, nullptr);
            // The error keeps its message here, unlike the other failures, so a renewal that shows
            // failures can tell the person why the sign-in ended.
            self->finishRenewal(renewal, false, error);
        });
}

void QBAccountManager::finishRenewal(const std::shared_ptr<Renewal>& renewal, bool succeeded, const QBError& error) {
    // An outdated renewal may finish after a newer one has started; only the one still stored is
    // cleared, so the newer one can go on being joined.
    if (renewal_ == renewal)
        renewal_.reset();
    // Moved out first, so a callback that asks for another renewal does not change the list being
    // walked.
    auto waiters = std::move(renewal->waiters);
    renewal->waiters.clear();
    for (auto& waiter : waiters) {
        if (succeeded && waiter.success)
            waiter.success();
        else if (!succeeded && waiter.failure)
            waiter.failure(error);
    }
    if (!succeeded && renewal->showsFailure)
        showToast(error.errMessage);
}

void QBAccountManager::renewTokenShowingFailure() {
    // The waiter's two functions are empty, so this renewal reports only through the message.
    startOrJoinRenewal({}, true);
}

namespace {

// A profile reply is merged into the account and saved before the caller hears of it.
QBAccountManager::PostSuccess mergeReplyThen(std::weak_ptr<QBAccountManager> weak, QBAccountManager::Success success) {
    return [weak = std::move(weak), success = std::move(success)](const nlohmann::json& reply) {
        // If the account is gone when the reply comes, neither the merge nor the caller's success
        // happens.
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
    auto weak = weakFrom(this);
    postWithUrl(
        url, parameters,
        [weak, passwordHash, signInWithType, success](const json& data) {
            auto self = weak.lock();
            if (!self)
                return;
            // A reply that is not an object becomes an empty one, so the key below can be added
            // without an exception.
            json reply = data.is_object() ? data : json::object();
            // The service's own "pw" wins; the hash sent is only filled in when the key is
            // missing. It goes into the reply and not straight into the field, because
            // switchToUser begins with a sign-out that resets the stored values.
            if (!reply.contains("pw") && passwordHash)
                reply["pw"] = *passwordHash;
            // Set before switchToUser, which posts the sign-in notifications.
            if (signInWithType == QBAccountSignInRoadRegister)
                self->isSignInWithRegister_ = true;
            self->switchToUser(QBAccountSignInTypePhone, reply);
            if (success)
                success();
        },
        std::move(failure));
}

void QBAccountManager::userSignInWithUrlParametersSignInType(const std::string& url, const json& parameters,
                                                             int64_t signInType, Success success, Failure failure) {
    MV_CHECK_MAIN_LOOP();
    auto weak = weakFrom(this);
    postWithUrl(
        url, parameters,
        [weak, signInType, success](const json& data) {
            auto self = weak.lock();
            if (!self)
                return;
            // The reply is passed on as it came: a platform sign-in has no typed password whose
            // hash could be filled in.
            self->switchToUser(signInType, data);
            if (success)
                success();
        },
        std::move(failure));
}

void QBAccountManager::switchToUser(int64_t platform, const json& reply) {
    // Resets the values first, so that fields the reply does not mention cannot carry over from
    // the previous account. Observers see the complete guest sign-out before the user's sign-in
    // begins.
    guestSignOut();
    postAccountNotification(kNotificationAccountUserWillSignIn);
    signInStatus_ = QBAccountSignInStatusUser;
    signInType_ = platform;
    ++signInGeneration_;
    updateWithJsonDictionary(reply);
    saveAccountImmediately();
    spdlog::info("account: user {} signed in", mid_);
    postAccountNotification(kNotificationAccountUserDidSignIn);
}

// ---- profile

void QBAccountManager::updateInfoWithUrl(const std::string& url, const json& parameters, Success success,
                                         Failure failure) {
    MV_CHECK_MAIN_LOOP();
    auto weak = weakFrom(this);
    // The success is wrapped so that the account is merged and saved first; the failure goes to
    // the caller directly and leaves the account unchanged.
    postWithUrl(url, parameters, mergeReplyThen(weak, std::move(success)), std::move(failure));
}

void QBAccountManager::uploadFileWithUrl(const std::string& url, const json& parameters,
                                         const std::optional<std::string>& data, const std::string& name,
                                         const std::string& fileName, const std::string& mimeType, Success success,
                                         Failure failure) {
    MV_CHECK_MAIN_LOOP();
    auto weak = weakFrom(this);
    uploadWithUrl(url, parameters, data, name, fileName, mimeType, mergeReplyThen(weak, std::move(success)),
                  std::move(failure));
}

// ---- sign-out

void QBAccountManager::signOutWithNotifications(const char* willName, const char* didName) {
    // Posted while the old values are still in place, the last moment at which observers can read
    // the account that is leaving.
    postAccountNotification(willName);
    // Kept for the log line, since the reset below clears mid_.
    const int64_t oldMid = mid_;
    setDefaultValues();
    ++signInGeneration_;
    // Writes the reset values over the old ones, so the next start does not load the ended sign-in
    // and its token.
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
    // The sign-out comes first because a guest reply is discarded while the status is still that
    // of a user.
    userSignOut();
    guestSignUpWithSuccess(nullptr, nullptr);
}

// ---- reactions

void QBAccountManager::appDidBecomeActive() {
    MV_CHECK_MAIN_LOOP();
    // With no sign-in a guest is made; a guest or user already in place gets a fresh token each
    // time the app comes to the front.
    if (signInStatus_ == QBAccountSignInStatusNone)
        guestSignUpWithSuccess(nullptr, nullptr);
    else
        renewTokenShowingFailure();
}

void QBAccountManager::needRefreshToken() {
    MV_CHECK_MAIN_LOOP();
    // The flag covers one notification only, the echo of a refused nonce request, and is used up
    // by it.
    if (ignoreNextRefresh_) {
        ignoreNextRefresh_ = false;
        return;
    }
    renewTokenShowingFailure();
}

// ---- hooks

std::optional<std::string> QBAccountManager::urlWithAction(int64_t /*action*/) const {
    MV_CHECK_MAIN_LOOP();
    // Without a path a guest sign-up or a renewal ends in failure before any request is made.
    return std::nullopt;
}

void QBAccountManager::postWithUrl(const std::string&, const json&, PostSuccess, MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    // Fails inside the call and not on a later turn, so callers must have their state set before
    // they post.
    if (failure)
        failure(QBError{});
}

void QBAccountManager::uploadWithUrl(const std::string&, const json&, const std::optional<std::string>&,
                                     const std::string&, const std::string&, const std::string&, PostSuccess,
                                     MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    if (failure)
        failure(QBError{});
}

// Every server key of the table, the subclass's included.
void QBAccountManager::updateWithJsonDictionary(const json& d) {
    MV_CHECK_MAIN_LOOP();
    // The merge covers the identity fields too: a reply that carries "mid" or "token" changes
    // them, not just the profile.
    mergeValuesFromResponseJSONDictionary(d);
}

void QBAccountManager::showToast(const std::optional<std::string>&) {
    MV_CHECK_MAIN_LOOP();
}

// ---- stored form

void QBAccountManager::describeProperties(QBPropertyTable<QBAccountManager>& table) {
    MV_CHECK_MAIN_LOOP();
    // Sign-in status and type have no server key, so no reply can change them; only the sign-in
    // and sign-out code does. The table includes the token and the password hash, which is why the
    // file is written owner-only.
    table.property("mid", &QBAccountManager::mid_, {.server = {"mid"}})
        .property("region", &QBAccountManager::region_, {.server = {"area"}})
        .property("phone", &QBAccountManager::phone_, {.server = {"phone"}})
        .property("passwordHash", &QBAccountManager::passwordHash_, {.server = {"pw"}})
        .property("token", &QBAccountManager::token_, {.server = {"token"}})
        .property("signInIdent", &QBAccountManager::signInIdent_, {.server = {"loginident"}})
        .property("signInStatus", &QBAccountManager::signInStatus_, {.defaultValue = QBAccountSignInStatusNone})
        .property("signInType", &QBAccountManager::signInType_, {.defaultValue = QBAccountSignInTypePhone});
}

bool QBAccountManager::saveAccountImmediately() {
    MV_CHECK_MAIN_LOOP();
    auto path = objectClass().savePath();
    // False means nothing was written, and the file lags behind the values in memory until a later
    // save succeeds.
    if (!path)
        return false;
    return writeOwnerOnlyFile(*path, propertyJSONDataForSaving());
}

bool QBAccountManager::writeOwnerOnlyFile(const std::filesystem::path& path, std::string_view bytes) {
    MV_CHECK_MAIN_LOOP();
    // With an error_code the filesystem calls report failures through it and do not throw.
    std::error_code ec;
    const auto folder = path.parent_path();
    // A bare file name has no parent folder, and there is then nothing to create or restrict.
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, ec);
        // Tests the error and not the return value, which is also false when the folder already
        // exists. The permissions are replaced on an existing folder as well, so the account file
        // needs a folder that no other user has to reach.
        if (!ec)
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace, ec);
        if (ec) {
            spdlog::error("account: file not saved, its folder is not usable: {}", ec.message());
            return false;
        }
    }
    std::filesystem::path temporary = path;
    // Appends to the name without a separator: "account" becomes "account.tmp" in the same
    // owner-only folder.
    temporary += ".tmp";
    // Made owner-only from the start, so the token is never readable by others, not even mid-write.
    if (!platform::replaceFile(path, temporary, bytes, std::nullopt, 0600)) {
        // errno is read straight after the failed call; another call put in between could change
        // it and the log would name the wrong cause.
        spdlog::error("account: file not saved: {}", std::strerror(errno));
        return false;
    }
    return true;
}
