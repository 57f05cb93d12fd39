#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Stand-in for the Weibo kit. Weibo returns to this application with an address of the scheme "wb<app key>"
// (our own form):
//   a post:           wb<key>://response/?request=<id>&kind=send&status=<n>
//   an authorising:   wb<key>://response/?request=<id>&kind=auth&status=<n>[&access_token=<t>&uid=<id>]
// Status 0 is success, -1 the person cancelled, anything else an error. The kit takes back only an address that
// answers the request of its kind in flight, and only once. A direct post goes to Weibo's web interface with a
// token and completes with the reply or a transport error. The journal keeps every request, but of a token
// only whether there was one. Main run loop only. A scriptable fake (the default) and the window's stand-in.

struct WeiboMessage {
    enum class Kind { TextImage, Music, WebPage };
    Kind kind = Kind::TextImage;
    std::string text;
    // TextImage: the picture.
    std::string imageData;
    // Music and WebPage cards.
    std::string objectId;
    std::string title;
    std::string description;
    std::string thumbnailData;
    std::string webpageUrl;
    std::string musicUrl, musicLowBandUrl, musicStreamUrl, musicLowBandStreamUrl;
};

struct WeiboAuthRequest {
    std::string redirectURI;
    std::string scope;
};

struct WeiboSendMessageRequest {
    WeiboMessage message;
    WeiboAuthRequest authRequest;
    std::optional<std::string> accessToken;
};

struct WeiboResponse {
    enum class Kind { SendMessage, Auth };
    Kind kind = Kind::SendMessage;
    int statusCode = 0;
    // Auth only.
    std::optional<std::string> accessToken;
    std::optional<std::string> userId;
};

class WeiboSocialDelegate {
public:
    virtual ~WeiboSocialDelegate() = default;
    virtual void didReceiveWeiboResponse(const WeiboResponse& response) = 0;
};

class WeiboSocialKit {
public:
    static constexpr int kSuccess = 0;
    static constexpr int kUserCancel = -1;
    static constexpr int kSentFail = -2;
    static constexpr int kAuthDeny = -3;

    // What Weibo accepts; a request beyond these is refused at once.
    static constexpr size_t kMaxTextUnits = 140;
    static constexpr size_t kMaxImageBytes = 10485760;
    static constexpr size_t kMaxThumbBytes = 32768;
    static constexpr size_t kMaxUrlBytes = 10240;
    static constexpr size_t kMaxCardTextBytes = 4096;

    static std::shared_ptr<WeiboSocialKit> shared();
    static void setShared(std::shared_ptr<WeiboSocialKit> kit);

    virtual ~WeiboSocialKit() = default;

    // Remembers the key; false, keeping the old one, for an empty key.
    bool registerApp(const std::string& appKey);
    const std::optional<std::string>& registeredAppKey() const { return appKey_; }
    bool isWeiboAppInstalled() const { return installed_; }
    void setInstalled(bool installed) { installed_ = installed; }

    // Hands the post to Weibo (its web flow when the application is missing): false when it cannot go (no key,
    // a malformed message, no redirect address). A newer post replaces one in flight.
    bool sendRequest(const WeiboSendMessageRequest& request);
    // False without a key or a redirect address. A newer one replaces one in flight.
    bool sendAuthRequest(const WeiboAuthRequest& request);
    // True when the address answers the request of its kind in flight, which then ends and its response goes
    // to the delegate.
    bool handleOpenURL(const std::string& url, WeiboSocialDelegate& delegate);

    // Weibo's web interface: a status with a picture, posted with the token. The completion runs once, on the
    // main run loop, with the reply's dictionary or a transport error's text.
    using PostCompletion =
        std::function<void(const std::optional<nlohmann::json>& reply, const std::optional<std::string>& error)>;
    void postStatus(const std::string& text, const std::string& imageData, const std::optional<std::string>& token,
                    PostCompletion completion);

    // "wb" and the key in lower case; "" before registration.
    std::string returnScheme() const;
    // The returning addresses for the requests in flight; "" with none in flight.
    std::string sendReturnURL(int status) const;
    std::string authReturnURL(int status, const std::string& accessToken = {}, const std::string& userId = {}) const;

    struct SentMessage {
        std::string requestId;
        WeiboMessage message;
        WeiboAuthRequest authRequest;
        bool hadToken = false;
    };
    struct SentAuth {
        std::string requestId;
        WeiboAuthRequest request;
    };
    struct SentPost {
        std::string text;
        size_t imageBytes = 0;
        bool hadToken = false;
    };
    const std::optional<SentMessage>& messageInFlight() const { return messageInFlight_; }
    const std::optional<SentAuth>& authInFlight() const { return authInFlight_; }
    // The journal, oldest first.
    const std::vector<SentMessage>& sentMessages() const { return sentMessages_; }
    const std::vector<SentAuth>& sentAuths() const { return sentAuths_; }
    const std::vector<SentPost>& sentPosts() const { return sentPosts_; }

protected:
    virtual void showMessage(const SentMessage& message) = 0;
    virtual void showAuth(const SentAuth& auth) = 0;
    // Sends the post; `completion` may run later, on the main run loop, at most once.
    virtual void startPost(const std::string& text, const std::string& imageData,
                           const std::optional<std::string>& token, PostCompletion completion) = 0;

private:
    std::optional<std::string> appKey_;
    bool installed_ = true;
    std::optional<SentMessage> messageInFlight_;
    std::optional<SentAuth> authInFlight_;
    std::vector<SentMessage> sentMessages_;
    std::vector<SentAuth> sentAuths_;
    std::vector<SentPost> sentPosts_;
};

class WeiboSocialKitFake : public WeiboSocialKit, public std::enable_shared_from_this<WeiboSocialKitFake> {
public:
    static std::shared_ptr<WeiboSocialKitFake> installed();

    // Weibo returns now through the application's return road; false with nothing of that kind in flight.
    bool finishSend(int status);
    bool finishAuth(int status, const std::string& accessToken = {}, const std::string& userId = {});

    // The web interface's answer to a post, by the token it carried; none (the default) answers a transport
    // error. Answers arrive on the main run loop.
    using PostAnswer = std::function<std::optional<nlohmann::json>(const std::optional<std::string>& token)>;
    void setPostAnswer(PostAnswer answer) { postAnswer_ = std::move(answer); }

protected:
    void showMessage(const SentMessage&) override {}
    void showAuth(const SentAuth&) override {}
    void startPost(const std::string& text, const std::string& imageData, const std::optional<std::string>& token,
                   PostCompletion completion) override;

private:
    PostAnswer postAnswer_;
};

// The window's Weibo: the demo service's post and authorisation pages ("<social_page_base>/social/weibo/..."),
// and its web interface at the setting "weibo_api_base" (HTTPS unless plain HTTP is allowed).
class WeiboSocialKitStandIn : public WeiboSocialKit {
protected:
    void showMessage(const SentMessage& message) override;
    void showAuth(const SentAuth& auth) override;
    void startPost(const std::string& text, const std::string& imageData, const std::optional<std::string>& token,
                   PostCompletion completion) override;
};

} // namespace platform
