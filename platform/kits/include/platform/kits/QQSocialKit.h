#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Stand-in for the QQ kit: the sign-in object and the messaging side. QQ returns to this application with an
// address of the scheme "tencent<app id>" (our own form):
//   a share:    tencent<id>://share/?request=<id>&result=<text>[&errorDescription=<text>]
//   a sign-in:  tencent<id>://oauth/?request=<id>&ret=0&openid=<id>&access_token=<token>
//               tencent<id>://oauth/?request=<id>&ret=-1[&cancelled=1]      not signed in
//               tencent<id>://oauth/?request=<id>&ret=-2                    no network
// The kit takes back only an address that answers the request of its kind in flight, and only once. Main run loop
// only. A scriptable fake (the default) and the window's stand-in.

struct QQMessage {
    enum class Kind { News, Image };
    Kind kind = Kind::News;
    std::string url;
    std::string title;
    std::string description;
    std::string previewImageData;
    // Image only.
    std::string data;
};

// The messaging side's answers: only send-message responses (type 2) carry a result.
struct QQResponse {
    int type = 2;
    std::string result;
    std::optional<std::string> errorDescription;
};

class QQMessagingDelegate {
public:
    virtual ~QQMessagingDelegate() = default;
    virtual void onResp(const QQResponse& response) = 0;
};

// The sign-in object's answers: exactly one per authorisation.
class QQSignInDelegate {
public:
    virtual ~QQSignInDelegate() = default;
    virtual void tencentDidLogin() = 0;
    virtual void tencentDidNotLogin(bool cancelled) = 0;
    virtual void tencentDidNotNetWork() = 0;
};

class QQSocialKit {
public:
    // Send codes.
    static constexpr int kSent = 0;
    static constexpr int kQQNotInstalled = 1;
    static constexpr int kApiNotSupported = 2;
    static constexpr int kMessageTypeInvalid = 3;
    static constexpr int kMessageContentNull = 4;
    static constexpr int kMessageContentInvalid = 5;
    static constexpr int kAppNotRegistered = 6;
    static constexpr int kSendFailed = -1;

    static constexpr size_t kMaxTitleBytes = 2048;
    static constexpr size_t kMaxDescriptionBytes = 4096;
    static constexpr size_t kMaxPreviewBytes = 1048576;
    static constexpr size_t kMaxDataBytes = 5242880;
    static constexpr size_t kMaxUrlBytes = 10240;

    static std::shared_ptr<QQSocialKit> shared();
    static void setShared(std::shared_ptr<QQSocialKit> kit);

    virtual ~QQSocialKit() = default;

    // The sign-in object: the application id and the delegate that hears how each sign-in ends (held weakly).
    bool createOAuth(const std::string& appId, std::weak_ptr<QQSignInDelegate> delegate);
    const std::optional<std::string>& appId() const { return appId_; }
    bool isQQInstalled() const { return installed_; }
    void setInstalled(bool installed) { installed_ = installed; }

    // A message to a QQ friend or to Qzone: a send code at once; the outcome later as a response.
    int sendReq(const QQMessage& message, bool toQzone);
    // Starts a sign-in with the permissions; false when it cannot start.
    bool authorize(const std::vector<std::string>& permissions);
    // What the sign-in object holds after a sign-in.
    const std::string& openId() const { return openId_; }
    const std::string& accessToken() const { return accessToken_; }

    // The messaging side's hand-back, then the sign-in object's.
    bool handleOpenURL(const std::string& url, QQMessagingDelegate& delegate);
    bool handleOpenURLForOAuth(const std::string& url);

    std::string returnScheme() const;
    std::string shareReturnURL(const std::string& result,
                               const std::optional<std::string>& errorDescription = std::nullopt) const;
    // ret 0 with the identity, -1 not signed in (cancelled or not), -2 no network; "" with nothing in flight.
    std::string signInReturnURL(int ret, const std::string& openId = {}, const std::string& accessToken = {},
                                bool cancelled = false) const;

    struct SentMessage {
        std::string requestId;
        QQMessage message;
        bool toQzone = false;
    };
    struct SentAuth {
        std::string requestId;
        std::vector<std::string> permissions;
    };
    const std::optional<SentMessage>& messageInFlight() const { return messageInFlight_; }
    const std::optional<SentAuth>& authInFlight() const { return authInFlight_; }
    const std::vector<SentMessage>& sentMessages() const { return sentMessages_; }
    const std::vector<SentAuth>& sentAuths() const { return sentAuths_; }

protected:
    virtual void showMessage(const SentMessage& message) = 0;
    virtual void showAuth(const SentAuth& auth) = 0;

private:
    std::optional<std::string> appId_;
    std::weak_ptr<QQSignInDelegate> signInDelegate_;
    bool installed_ = true;
    std::string openId_;
    std::string accessToken_;
    std::optional<SentMessage> messageInFlight_;
    std::optional<SentAuth> authInFlight_;
    std::vector<SentMessage> sentMessages_;
    std::vector<SentAuth> sentAuths_;
};

class QQSocialKitFake : public QQSocialKit, public std::enable_shared_from_this<QQSocialKitFake> {
public:
    static std::shared_ptr<QQSocialKitFake> installed();

    // QQ returns now through the application's return road; false with nothing of that kind in flight.
    bool finishShare(const std::string& result, const std::optional<std::string>& errorDescription = std::nullopt);
    bool finishSignIn(int ret, const std::string& openId = {}, const std::string& accessToken = {},
                      bool cancelled = false);

protected:
    void showMessage(const SentMessage&) override {}
    void showAuth(const SentAuth&) override {}
};

// The window's QQ: the demo service's share and authorisation pages ("<social_page_base>/social/qq/...").
class QQSocialKitStandIn : public QQSocialKit {
protected:
    void showMessage(const SentMessage& message) override;
    void showAuth(const SentAuth& auth) override;
};

} // namespace platform
