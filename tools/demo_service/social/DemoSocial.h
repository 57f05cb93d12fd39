#pragma once

#include "DemoAccounts.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace demo {

struct DemoSocialOptions {
    DemoAccounts* accounts = nullptr;
    // Which social account is which of ours, kept across restarts; empty: memory only.
    std::filesystem::path stateFile;
    std::string weChatAppId = "wx90c1e67fd2a84c05";
    std::string weChatAppSecret = "e2c94f07a1d836b5c07e49f2d1a86b3c";
    std::string qqAppId = "1107732615";
    std::string weiboAppKey = "517306642";
    // Seconds on any steady scale; tests pass a clock they move by hand.
    std::function<double()> clock;
};

// WeChat's side of sharing and sign-in, standing for the WeChat application and WeChat's OAuth2 interface:
//   POST /social/wechat/message          the message the application hands to WeChat (JSON), kept for its page
//   GET  /social/wechat/share            what would be posted, with "分享" and "取消" back to the application
//   GET  /social/wechat/auth             the authorisation page, "同意" or "拒绝"
//   GET  /social/wechat/auth/allow       issues a code for the application's return, once per page shown
//   GET  /sns/oauth2/access_token        the code (once, within minutes) for an open id and an access token
//   GET  /social/qq/share, /social/qq/auth, /social/qq/auth/allow   QQ's pages (QQ hands its token back at once,
//                                        once per authorisation page shown)
//   POST /social/qq/message              the preview the application hands to QQ (JSON), shown on QQ's share page
//   GET  /social/weibo/share, /social/weibo/auth   Weibo's pages: a post sent or cancelled, an authorisation
// and the API path "account/thirdparty": an open id with a token this side issued signs in to the account linked
// to it, or to a new one of the kind of the account whose token the request carries (a student without one); the
// new account and its link are kept in one transaction.
class DemoSocial {
public:
    using Handler = std::function<DemoReply(const nlohmann::json& body, int64_t mid)>;

    struct Page {
        int status = 200;
        std::string contentType;
        std::string body;
    };

    // A code is good for this long, and for one exchange.
    static constexpr double kCodeLifetime = 300;
    static constexpr double kTokenLifetime = 7200;
    // What is kept waiting at most; past it the oldest go.
    static constexpr size_t kMaxKept = 256;
    // The demo WeChat user the authorisation page offers when the page is not told another.
    static constexpr char kDemoWeChatUser[] = "小鸥";
    static constexpr char kDemoQQUser[] = "小禾";

    explicit DemoSocial(DemoSocialOptions options);
    ~DemoSocial();

    void installHandlers(std::map<std::string, Handler>& handlers);
    // step: "share", "auth" or "auth/allow", after "wechat/" or "qq/".
    Page page(const std::string& step, const std::map<std::string, std::string>& query);
    Page message(const std::string& body);
    Page qqMessage(const std::string& body);
    Page accessToken(const std::map<std::string, std::string>& query);

    // The open id the demo service gives a WeChat user of that name, and a QQ user's.
    std::string openIdOf(const std::string& user) const;
    std::string qqOpenIdOf(const std::string& user) const;

private:
    Page qqPage(const std::string& step, const std::map<std::string, std::string>& query);
    Page weiboPage(const std::string& step, const std::map<std::string, std::string>& query);

    struct State;
    std::unique_ptr<State> state_;
};

} // namespace demo
