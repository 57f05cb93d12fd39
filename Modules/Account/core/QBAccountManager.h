#pragma once

#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBModel.h"
#include "Base/Services/QBAccountNotifications.h"
#include "Base/Services/QBAccountService.h"

#include "platform/NotificationCenter.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

enum QBAccountSignInStatus : int64_t {
    QBAccountSignInStatusNone = 0,
    QBAccountSignInStatusGuest = 1,
    QBAccountSignInStatusUser = 2,
};

enum QBAccountSignInType : int64_t {
    QBAccountSignInTypePhone = 0,
    QBAccountSignInTypeQQ = 1,
    QBAccountSignInTypeWeChat = 2,
    QBAccountSignInTypeWeibo = 3,
};

// The actions whose paths the subclass supplies through urlWithAction.
enum QBAccountAction : int64_t {
    QBAccountActionGuestSignUp = 0,
    QBAccountActionTokenNonce = 1,
    QBAccountActionTokenRenewal = 2,
};

// Which phone road a sign-in reply came from.
enum QBAccountSignInRoad : int64_t {
    QBAccountSignInRoadRegister = 0,
    QBAccountSignInRoadResetPassword = 1,
    QBAccountSignInRoadSignIn = 2,
};

// Who is signed in on this phone (nobody, a guest or a user), the token every request carries and the password
// hash a new token is earned with; the only source of the account notifications. Knows the sequence of every
// account operation; the paths, the transport and the profile fields come from the subclass through the hooks.
// Main run loop only.
class QBAccountManager : public QBModelOf<QBAccountManager, QBModel, "QBAccountManager">, public QBAccountService {
public:
    using Success = std::function<void()>;
    // The error; its message may be missing, and then there is none to show.
    using Failure = MVErrorFailure;
    // Transport hooks: the reply's data dictionary, or the error.
    using PostSuccess = std::function<void(const nlohmann::json& data)>;

    ~QBAccountManager() override;

    // ---- fields

    int64_t mid() const override { return mid_; }
    void setMid(int64_t mid) { mid_ = mid; }
    const std::optional<std::string>& region() const { return region_; }
    void setRegion(std::optional<std::string> region) { region_ = std::move(region); }
    const std::optional<std::string>& phone() const { return phone_; }
    void setPhone(std::optional<std::string> phone) { phone_ = std::move(phone); }
    const std::optional<std::string>& passwordHash() const { return passwordHash_; }
    void setPasswordHash(std::optional<std::string> hash) { passwordHash_ = std::move(hash); }
    std::optional<std::string> token() const override { return token_; }
    void setToken(std::optional<std::string> token) { token_ = std::move(token); }
    const std::optional<std::string>& signInIdent() const { return signInIdent_; }
    void setSignInIdent(std::optional<std::string> ident) { signInIdent_ = std::move(ident); }
    int64_t signInStatus() const { return signInStatus_; }
    void setSignInStatus(int64_t status) { signInStatus_ = status; }
    int64_t signInType() const { return signInType_; }
    void setSignInType(int64_t type) { signInType_ = type; }

    // The base has no name; the application's account does.
    std::optional<std::string> name() const override { return std::nullopt; }

    // ---- queries

    bool isSignIn() const { return signInStatus_ > QBAccountSignInStatusNone; }
    bool isUserSignIn() const override { return signInStatus_ > QBAccountSignInStatusGuest; }
    bool isUserSignInByPhone() const { return isUserSignIn() && signInType_ == QBAccountSignInTypePhone; }
    // Set by a registration; survives sign-outs until cleared. Not saved.
    bool isSignInWithRegister() const { return isSignInWithRegister_; }
    void clearIsSignInWithRegister() { isSignInWithRegister_ = false; }

    // ---- operations; callbacks may be empty and run after the state change and its notifications

    // Guest sign-ups started while one is under way join it and hear its outcome.
    void guestSignUpWithSuccess(Success success, Failure failure);
    // A renewal asked for while one for the same sign-in is under way joins it and hears its outcome; one asked
    // for after the account changed starts its own. A reply for a sign-in that has since ended (even of the same
    // account) changes nothing and answers a failure without a message.
    void updateTokenWithSuccess(Success success, Failure failure);
    // Phone roads (sign-in, registration, password reset): passwordHash is stored unless the reply sends "pw".
    void userSignInWithUrl(const std::string& url, const nlohmann::json& parameters,
                           const std::optional<std::string>& passwordHash, int64_t signInWithType, Success success,
                           Failure failure);
    // Sign-in through a social account; signInType becomes the field.
    void userSignInWithUrlParametersSignInType(const std::string& url, const nlohmann::json& parameters,
                                               int64_t signInType, Success success, Failure failure);
    // A profile change or upload whose reply is the account: merged and saved, no notification.
    void updateInfoWithUrl(const std::string& url, const nlohmann::json& parameters, Success success, Failure failure);
    void uploadFileWithUrl(const std::string& url, const nlohmann::json& parameters,
                           const std::optional<std::string>& data, const std::string& name, const std::string& fileName,
                           const std::string& mimeType, Success success, Failure failure);

    // Clear the account without a request.
    void guestSignOut();
    void userSignOut();
    // The user signs out and a new guest signs up.
    void userLogOut();

    // ---- reactions

    void appDidBecomeActive();
    void needRefreshToken();

    // ---- hooks (the base does nothing or answers nothing)

    virtual std::optional<std::string> urlWithAction(int64_t action) const;
    virtual void postWithUrl(const std::string& url, const nlohmann::json& parameters, PostSuccess success,
                             MVErrorFailure failure);
    virtual void uploadWithUrl(const std::string& url, const nlohmann::json& parameters,
                               const std::optional<std::string>& data, const std::string& name,
                               const std::string& fileName, const std::string& mimeType, PostSuccess success,
                               MVErrorFailure failure);
    // Merges an account reply: each field of the table whose server key holds a value of its kind.
    virtual void updateWithJsonDictionary(const nlohmann::json& dictionary);
    virtual void showToast(const std::optional<std::string>& message);

    // The renewal key: lower-case hexadecimal MD5 of the password hash, the nonce and the id in decimal, with
    // "(null)" for an absent part.
    static std::string tokenKey(const std::optional<std::string>& passwordHash, const std::optional<std::string>& nonce,
                                int64_t mid);

    // ---- stored form: the file keys are the field names; "region" comes as "area" from the service, "passwordHash"
    // as "pw" and "signInIdent" as "loginident". isSignInWithRegister is not stored.

    static void describeProperties(QBPropertyTable<QBAccountManager>& table);

    // The account file holds the token and the password hash: written owner-only (0600, folder 0700) and
    // atomically. A failed write keeps the old file and is logged without contents. False on failure.
    bool saveAccountImmediately();
    static bool writeOwnerOnlyFile(const std::filesystem::path& path, std::string_view bytes);

protected:
    // Subscribes to activation and the refresh notification; the subclass adds its own and calls this first.
    virtual void didCreate();
    void setIsSignInWithRegister(bool value) { isSignInWithRegister_ = value; }

private:
    struct Waiter {
        Success success;
        Failure failure;
    };

    // A detailed notification and the summaries that follow it, so every observer sees them in that order.
    void postAccountNotification(const char* name);
    void signOutWithNotifications(const char* willName, const char* didName);
    void didSignUpGuest(const nlohmann::json& data);
    void finishGuestSignUp(bool succeeded, const QBError& error);
    struct Renewal;
    void startOrJoinRenewal(Waiter waiter, bool showsFailure);
    void requestTokenRenewal(const std::shared_ptr<Renewal>& renewal, const nlohmann::json& nonceData);
    // Whether the reply of the renewal is meant for the sign-in in place now.
    bool isCurrent(const Renewal& renewal) const;
    void finishRenewal(const std::shared_ptr<Renewal>& renewal, bool succeeded, const QBError& error);
    // The renewal started by the account itself (activation, refresh): its failure is shown once.
    void renewTokenShowingFailure();
    void switchToUser(int64_t platform, const nlohmann::json& reply);

    int64_t mid_ = 0;
    std::optional<std::string> region_;
    std::optional<std::string> phone_;
    std::optional<std::string> passwordHash_;
    std::optional<std::string> token_;
    std::optional<std::string> signInIdent_;
    int64_t signInStatus_ = QBAccountSignInStatusNone;
    int64_t signInType_ = QBAccountSignInTypePhone;
    bool isSignInWithRegister_ = false;

    bool guestSigningUp_ = false;
    std::vector<Waiter> guestWaiters_;
    // Counts sign-ins, guest sign-ups and sign-outs: a renewal's reply is matched to the sign-in it was asked
    // for, not only to the account id, which a sign-out and a fresh sign-in of the same user share.
    uint64_t signInGeneration_ = 0;
    // The renewal under way for the current sign-in, if any.
    std::shared_ptr<Renewal> renewal_;
    // Set when the renewal's own refused request is about to make the request layer ask for a renewal again.
    bool ignoreNextRefresh_ = false;

    platform::NotificationToken activeToken_;
    platform::NotificationToken refreshToken_;
};
