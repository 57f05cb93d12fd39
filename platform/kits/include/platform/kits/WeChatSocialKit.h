#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class ViewController;
}

namespace platform {

// Stand-in for the WeChat kit's sharing and sign-in side (payment is WeChatPayKit's). The kit hands a message or
// an authorisation request to the WeChat application, which returns to this one later with an address of the
// application id's scheme (Application::openedFromApplication); the application hands that address back to the
// kit, which turns it into a response for its delegate. Main run loop only.
//
// Returning addresses (our own form; the scheme is the registered id in lower case):
//   a share:         <scheme>://share/?request=<id>&ret=<error code>[&errStr=<text>]
//   an authorising:  <scheme>://oauth/?request=<id>&ret=<error code>[&code=<code>][&state=<state>][&errStr=<text>]
//   WeChat opening this application from one of its messages: <scheme>://showmessage/?extInfo=<text>
// The kit takes back only an address that answers the request of that kind in flight (its id, and for an
// authorisation the state it was sent with), and only once.
//
// Two forms: a scriptable fake (the default, what tests get) whose WeChat answers as a test says, and the
// window's stand-in, whose WeChat is the demo service's pages ("<social_page_base>/social/wechat/...").

// What a message carries besides its title, description and thumbnail: one payload.
struct WeChatMediaMessage {
    enum class Kind { WebPage, Music, Video, Image, Emoticon, AppExtend };
    Kind kind = Kind::WebPage;
    std::string title;
    std::string description;
    // JPEG or PNG bytes.
    std::string thumbData;
    // WebPage
    std::string webpageUrl;
    // Music
    std::string musicUrl, musicLowBandUrl, musicDataUrl, musicLowBandDataUrl;
    // Video
    std::string videoUrl, videoLowBandUrl;
    // Image: the picture; Emoticon: the emoticon's picture.
    std::string imageData;
    // AppExtend
    std::string extInfo, url, fileData;
};

struct WeChatSendMessageRequest {
    bool bText = false;
    WeChatMediaMessage message;
    int scene = 0;
};

struct WeChatAuthRequest {
    std::string scope;
    std::string state;
};

struct WeChatSocialResponse {
    enum class Kind { SendMessage, Auth };
    Kind kind = Kind::SendMessage;
    int errCode = 0;
    std::optional<std::string> errStr;
    // Auth only.
    std::optional<std::string> code;
    std::optional<std::string> state;
};

// Requests WeChat starts in this application; only a show-message request carries anything read here.
struct WeChatSocialRequest {
    enum class Kind { ShowMessage, Other };
    Kind kind = Kind::Other;
    std::string extInfo;
};

class WeChatSocialDelegate {
public:
    virtual ~WeChatSocialDelegate() = default;
    virtual void onResp(const WeChatSocialResponse& response) = 0;
    virtual void onReq(const WeChatSocialRequest& /*request*/) {}
};

class WeChatSocialKit {
public:
    static constexpr int kSceneSession = 0;
    static constexpr int kSceneTimeline = 1;

    static constexpr int kSuccess = 0;
    static constexpr int kCommonError = -1;
    static constexpr int kUserCancel = -2;
    static constexpr int kSentFail = -3;
    static constexpr int kAuthDeny = -4;

    // What WeChat accepts in a message; a request beyond these is refused at once.
    static constexpr size_t kMaxTitleBytes = 2048; // 512 characters of up to four bytes
    static constexpr size_t kMaxDescriptionBytes = 4096;
    static constexpr size_t kMaxThumbBytes = 32768;
    static constexpr size_t kMaxUrlBytes = 10240;
    static constexpr size_t kMaxImageBytes = 26214400;
    static constexpr size_t kMaxFileBytes = 10485760;
    static constexpr size_t kMaxExtInfoBytes = 2048;

    // The installed kit; a fresh fake until one is set (tests get a new one after each reset).
    static std::shared_ptr<WeChatSocialKit> shared();
    static void setShared(std::shared_ptr<WeChatSocialKit> kit);

    virtual ~WeChatSocialKit() = default;

    // Remembers the application's id; false, keeping the old one, for an empty id.
    bool registerApp(const std::string& appId);
    const std::optional<std::string>& registeredAppId() const { return appId_; }
    bool isWXAppInstalled() const { return installed_; }
    void setInstalled(bool installed) { installed_ = installed; }

    // Hands the message to WeChat: false when it cannot go (no id registered, WeChat missing, a text-only or
    // malformed message, a scene other than 0 or 1). A newer message replaces one still in flight.
    bool sendReq(const WeChatSendMessageRequest& request);
    // Hands an authorisation request to WeChat over the presenting screen: false when it cannot go (no id,
    // WeChat missing, no scope or state). A newer one replaces one still in flight.
    bool sendAuthReq(const WeChatAuthRequest& request, const std::shared_ptr<ui::ViewController>& presenter);
    // Takes an address WeChat returned with: true when it answers the request of its kind in flight, which then
    // ends and its response goes to the delegate.
    bool handleOpenURL(const std::string& url, WeChatSocialDelegate& delegate);

    // The scheme WeChat returns with: the registered id, lower case; "" before registration.
    std::string returnScheme() const;
    // The returning addresses for the requests in flight; "" with none in flight.
    std::string shareReturnURL(int errCode, const std::optional<std::string>& errStr = std::nullopt) const;
    std::string authReturnURL(int errCode, const std::optional<std::string>& code,
                              const std::optional<std::string>& errStr = std::nullopt) const;

    struct SentMessage {
        std::string requestId;
        WeChatSendMessageRequest request;
    };
    struct SentAuth {
        std::string requestId;
        WeChatAuthRequest request;
    };
    const std::optional<SentMessage>& messageInFlight() const { return messageInFlight_; }
    const std::optional<SentAuth>& authInFlight() const { return authInFlight_; }
    // The journal: every request handed to WeChat, oldest first.
    const std::vector<SentMessage>& sentMessages() const { return sentMessages_; }
    const std::vector<SentAuth>& sentAuths() const { return sentAuths_; }

protected:
    // The WeChat application takes the request over.
    virtual void showMessage(const SentMessage& message) = 0;
    virtual void showAuth(const SentAuth& auth, const std::shared_ptr<ui::ViewController>& presenter) = 0;

private:
    std::optional<std::string> appId_;
    bool installed_ = true;
    std::optional<SentMessage> messageInFlight_;
    std::optional<SentAuth> authInFlight_;
    std::vector<SentMessage> sentMessages_;
    std::vector<SentAuth> sentAuths_;
};

// The tests' WeChat: it returns when told, or by itself with the outcome set, after its delay.
class WeChatSocialKitFake : public WeChatSocialKit, public std::enable_shared_from_this<WeChatSocialKitFake> {
public:
    // The installed kit when it is a fake, else a new fake installed in its place.
    static std::shared_ptr<WeChatSocialKitFake> installed();

    struct Outcome {
        int errCode = kSuccess;
        std::optional<std::string> errStr;
        // Authorisations only: the code WeChat hands back.
        std::optional<std::string> code;
        // Seconds on the run loop's clock before WeChat returns.
        double delay = 0;
    };
    // The answers to later requests; none (the default) keeps requests waiting for a finish.
    void setShareOutcome(std::optional<Outcome> outcome) { shareOutcome_ = std::move(outcome); }
    void setAuthOutcome(std::optional<Outcome> outcome) { authOutcome_ = std::move(outcome); }
    // WeChat returns now (through the application's return road); false with nothing of that kind in flight.
    bool finishShare(int errCode, const std::optional<std::string>& errStr = std::nullopt);
    bool finishAuth(int errCode, const std::optional<std::string>& code,
                    const std::optional<std::string>& errStr = std::nullopt);

protected:
    void showMessage(const SentMessage& message) override;
    void showAuth(const SentAuth& auth, const std::shared_ptr<ui::ViewController>& presenter) override;

private:
    std::optional<Outcome> shareOutcome_;
    std::optional<Outcome> authOutcome_;
};

// The window's WeChat: the demo service's share and authorisation pages.
class WeChatSocialKitStandIn : public WeChatSocialKit {
protected:
    void showMessage(const SentMessage& message) override;
    void showAuth(const SentAuth& auth, const std::shared_ptr<ui::ViewController>& presenter) override;
};

} // namespace platform
