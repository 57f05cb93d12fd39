/*
 * Stands in for the WeChat, QQ and Weibo ends of sharing and sign-in, answering with HTML pages
 * and JSON whose links lead back into the application by its own URL schemes. A message is posted
 * first and kept under its request id, then the share page looks it up. WeChat sign-in runs from
 * authorisation page to allow step to code exchange to the account handler; QQ's allow step issues
 * its token directly and needs no exchange. These steps hand over to each other through bounded
 * maps in State, guarded by one mutex. Pending pages, codes and tokens live in memory, while
 * account links are also loaded from and recorded in the state area.
 */
#include "DemoSocial.h"
#include "DemoClock.h"

#include "DemoAreaState.h"
#include "DemoJson.h"

#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/Md5.h"

#include <openssl/crypto.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <regex>

using nlohmann::json;

namespace demo {

// Names of their own: the service's sources may share unity batches.
namespace demo_social {

// Used with regex_match, so the whole value has to fit: exactly 16 lowercase hex digits. An id
// that passes can go into a link or a map key without any escaping.
const std::regex kRequestId{"[0-9a-f]{16}"};
const std::regex kAppId{"[A-Za-z0-9]{1,32}"};
// Leaves out the colon, the ampersand and the percent sign, so a state can be put into a return
// address as it is and cannot blur the parts of a key joined with colons.
const std::regex kState{"[A-Za-z0-9_-]{1,64}"};
constexpr size_t kMaxTitleBytes = 2048;
constexpr size_t kMaxDescriptionBytes = 4096;
constexpr size_t kMaxUrlBytes = 10240;
// Counted in hex digits, two for each byte: a picture of 32768 bytes arrives as 65536 digits.
constexpr size_t kMaxThumbHexBytes = 2 * 32768;
// QQ takes previews of up to 1 MiB.
constexpr size_t kMaxQQPreviewHexBytes = 2 * 1048576;
// Bytes, not characters: a Chinese character takes three in UTF-8, so 21 of them fit.
constexpr size_t kMaxUserBytes = 64;

// Covers both kinds of quote as well, so the result can stand inside a quoted attribute and not
// just between tags. Each character is replaced once, so text that is already escaped is escaped
// again: "&amp;" becomes "&amp;amp;".
std::string escapeHtml(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Works byte by byte on UTF-8, so "小" (E5 B0 8F) becomes "%E5%B0%8F". The loop variable is
// unsigned because isalnum is undefined for negative values, and because the shift below must give
// a digit index from 0 to 15.
std::string percentEncode(std::string_view text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kDigits[c >> 4];
            out += kDigits[c & 0xF];
        }
    }
    return out;
}

// The title is escaped here but the body goes in as markup, so callers have to escape any outside
// text before they add it to the body.
std::string htmlPage(const std::string& title, const std::string& body) {
    return "<html><head><meta charset=\"utf-8\"><title>" + escapeHtml(title) + "</title></head><body>" + body +
           "</body></html>";
}

// Escapes the address too: its "&ret=" is written as "&amp;ret=", which the browser turns back
// before following the link. Callers therefore pass plain addresses, with just the query values
// percent-encoded.
std::string link(const std::string& href, const std::string& text) {
    return "<p><a href=\"" + escapeHtml(href) + "\">" + escapeHtml(text) + "</a></p>";
}

DemoSocial::Page htmlReply(int status, const std::string& title, const std::string& body) {
    return {status, "text/html; charset=utf-8", htmlPage(title, body)};
}

// Compact output. The replace handler puts U+FFFD in place of invalid UTF-8, where the default
// handler would throw from dump.
DemoSocial::Page jsonReply(const json& body) {
    return {200, "application/json", body.dump(-1, ' ', false, json::error_handler_t::replace)};
}

// WeChat's token interface answers its JSON as plain text.
DemoSocial::Page tokenReply(const json& body) {
    return {200, "text/plain; charset=utf-8", body.dump(-1, ' ', false, json::error_handler_t::replace)};
}

// A missing parameter and an empty one look the same to callers, which test the result with
// empty() or against a pattern.
std::string queryValue(const std::map<std::string, std::string>& query, const std::string& key) {
    auto it = query.find(key);
    return it == query.end() ? std::string() : it->second;
}

// Takes either case of digit and refuses an odd length or any other character as a whole, with no
// partial result. "4a6F" gives the two bytes 0x4A and 0x6F. Empty input gives an empty string, not
// nullopt, which is how a message without a picture is still accepted.
std::optional<std::string> hexDecode(std::string_view hex) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = digit(hex[i]), low = digit(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out += static_cast<char>(high * 16 + low);
    }
    return out;
}

// CRYPTO_memcmp takes the same time wherever the first difference lies. It has one length for both
// buffers, so the sizes must be found equal before it runs.
bool equalSocialSecrets(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// What a thumbnail is, read from its header: "JPEG 120×80" and the like; "" for anything else.
std::string pictureSummary(const std::string& bytes) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // The 8-byte signature is followed by the IHDR chunk's length and type, 4 bytes each, so the
    // big-endian width starts at 16 and the height at 20. The 24 bytes asked for are just enough
    // to read both.
    if (bytes.size() >= 24 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
        const uint32_t w = (byte(16) << 24) | (byte(17) << 16) | (byte(18) << 8) | byte(19);
        const uint32_t h = (byte(20) << 24) | (byte(21) << 16) | (byte(22) << 8) | byte(23);
        return "PNG " + std::to_string(w) + "×" + std::to_string(h);
    }
    if (bytes.size() >= 4 && byte(0) == 0xFF && byte(1) == 0xD8) {
        size_t at = 2;
        // Walks the segments from the one after the two-byte start marker until a frame header
        // gives the size. The bound keeps the furthest byte read below, at + 8, inside the data; a
        // file cut short falls out of the loop as plain "JPEG".
        while (at + 9 < bytes.size()) {
            if (byte(at) != 0xFF)
                return "JPEG";
            const unsigned char marker = byte(at + 1);
            const size_t length = (byte(at + 2) << 8) | byte(at + 3);
            // The markers C0 to CF start a frame, except C4 (Huffman tables), C8 (reserved) and CC
            // (arithmetic coding conditioning), whose contents would be misread as a size.
            const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
            if (frame) {
                // The byte at + 4 is the sample precision, and the height comes before the width:
                // 00 50 00 78 reads as height 80 and width 120, shown as "120×80".
                const unsigned h = (byte(at + 5) << 8) | byte(at + 6);
                const unsigned w = (byte(at + 7) << 8) | byte(at + 8);
                return "JPEG " + std::to_string(w) + "×" + std::to_string(h);
            }
            // A segment's length counts its own two bytes, so anything below 2 is malformed and
            // the walk stops.
            if (length < 2)
                return "JPEG";
            // The marker's two bytes are not part of the length. A segment at 2 with length 16
            // puts the next one at 20.
            at += 2 + length;
        }
        return "JPEG";
    }
    return {};
}

// WeChat messages fill in the whole record. QQ ones set just the application id and the picture,
// since their title and address come in the share page's query. The thumb holds decoded bytes, not
// hex.
struct Message {
    std::string appId;
    int64_t scene = 0;
    std::string kind, title, description, url;
    std::string thumb;
};

// Made by WeChat's allow step and used up by accessToken, which copies the open id and user into a
// Token. The expiry is an absolute time on the scale of State::now().
struct Code {
    std::string appId;
    std::string openId;
    std::string user;
    double expires = 0;
};

// Shared by WeChat and QQ and carries no mark of which it is; the map it is kept in, tokens or
// qqTokens, tells them apart.
struct Token {
    std::string openId;
    std::string user;
    double expires = 0;
};

// An authorisation page shown: its "同意" grants this request once, for a while.
struct Asked {
    double expires = 0;
};

// A map that keeps at most kMaxKept entries, the oldest going first.
template <class T> struct Kept {
    std::map<std::string, T> items;
    std::deque<std::string> order;

    // Replacing the value of a key still in the map does not queue the key again, so it keeps its
    // old place in line. With 256 keys queued, a new one makes 257 and the front one is dropped
    // together with its item.
    void put(const std::string& key, T value) {
        if (items.insert_or_assign(key, std::move(value)).second)
            order.push_back(key);
        while (order.size() > DemoSocial::kMaxKept) {
            items.erase(order.front());
            order.pop_front();
        }
    }
    // Moves the value out and removes it in one step, so a second call with the same key gets
    // nullopt. This is what makes a code, or the answer to an authorisation page, usable once.
    std::optional<T> take(const std::string& key) {
        auto it = items.find(key);
        if (it == items.end())
            return std::nullopt;
        T value = std::move(it->second);
        items.erase(it);
        return value;
    }
    // The pointer leads into the map, and a later put or take may erase what it points to. Use it
    // or copy from it while still holding the lock.
    const T* find(const std::string& key) const {
        auto it = items.find(key);
        return it == items.end() ? nullptr : &it->second;
    }
};

// WeChat's share sheet for a message received: its choice (back with the outcome), then what it shares.
DemoSocial::Page sharePage(const Message& message, const std::string& back) {
    const std::string where = message.scene == 1 ? "分享到朋友圈" : "发送给朋友";
    // The choice first, as WeChat's own share sheet has it in its top bar.
    std::string body = "<h2>" + escapeHtml(where) + "</h2>";
    body += link(back + "-2", "取消");
    body += link(back + "0", "分享");
    body += "<p>" + escapeHtml(message.title.empty() ? "（无标题）" : message.title) + "</p>";
    if (!message.description.empty())
        body += "<p>" + escapeHtml(message.description) + "</p>";
    const std::string picture = pictureSummary(message.thumb);
    // Three cases: no picture gives "无", unknown bytes give "无法识别，500 字节", and a known header
    // gives, say, "JPEG 120×80，4096 字节". The size is joined to the last two alone, because + binds
    // tighter than the outer choice.
    body += "<p>缩略图：" +
            escapeHtml(message.thumb.empty() ? std::string("无")
                                             : (picture.empty() ? std::string("无法识别") : picture) + "，" +
                                                   std::to_string(message.thumb.size()) + " 字节") +
            "</p>";
    if (!message.url.empty())
        body += "<p>" + escapeHtml(message.url) + "</p>";
    return htmlReply(200, where, body);
}

} // namespace demo_social

using namespace demo_social;

// The mutex guards the maps, the links and the area once the object is in use. The options do not
// change after construction and are read without it. The mutex is not recursive, so code holding
// it must not call a method that locks it again.
struct DemoSocial::State {
    DemoSocialOptions options;
    std::mutex mutex;
    Kept<Message> messages;
    Kept<Code> codes;
    Kept<Token> tokens;
    Kept<Token> qqTokens;
    // The authorisation pages shown and not yet answered, by application and request.
    Kept<Asked> asked;
    // "wechat:<open id>" → account id.
    std::map<std::string, int64_t> links;
    DemoAreaState area{{}, {}};

    double now() const { return demoSteadySeconds(options.clock); }

    // Runs in the constructor, before any other thread can reach the object, and so takes no lock.
    // With nothing to load the links stay empty, and an entry whose value is not a valid account
    // id is skipped while the others are kept.
    void load() {
        area = DemoAreaState(options.stateFile, {{}, {"links"}});
        auto state = area.load();
        if (!state)
            return;
        if (auto kept = state->find("links"); kept != state->end() && kept->is_object())
            for (const auto& [key, mid] : kept->items())
                if (auto id = demoInteger(mid, kDemoIds))
                    links[key] = *id;
    }
};

DemoSocial::DemoSocial(DemoSocialOptions options) : state_(std::make_unique<State>()) {
    state_->options = std::move(options);
    state_->load();
}

// Defined here because unique_ptr needs the complete State to delete it, and the header only
// declares that type.
DemoSocial::~DemoSocial() = default;

// An "o" and 27 of the 32 MD5 digits make 28 characters. The same user gets the same open id after
// a restart, so stored links go on matching.
std::string DemoSocial::openIdOf(const std::string& user) const {
    // Stable per application and user, as WeChat's are; reveals neither.
    return "o" + platform::md5Hex(state_->options.weChatAppId + ":" + user).substr(0, 27);
}

// The request id, the application id and the picture's hex decide whether the message is accepted;
// the other fields fall back to empty or 0. Parsing and decoding are done before the lock is
// taken, which then covers just the store. Sending the same request id again replaces the message.
DemoSocial::Page DemoSocial::message(const std::string& body) {
    json m = platform::parseJson(body);
    const auto request = demoText(m, "request", 16).value_or("");
    const auto appId = demoText(m, "appid", 32).value_or("");
    const auto thumbHex = demoText(m, "thumb", kMaxThumbHexBytes).value_or("");
    auto thumb = hexDecode(thumbHex);
    if (!std::regex_match(request, kRequestId) || appId != state_->options.weChatAppId || !thumb)
        return {400, "application/json", R"({"error":"not a message of the registered application"})"};
    Message message;
    message.appId = appId;
    message.scene = demoInteger(m, "scene", kDemoCodes, 0);
    message.kind = demoText(m, "kind", 16).value_or("");
    message.title = demoText(m, "title", kMaxTitleBytes).value_or("");
    message.description = demoText(m, "description", kMaxDescriptionBytes).value_or("");
    message.url = demoText(m, "url", kMaxUrlBytes).value_or("");
    message.thumb = std::move(*thumb);
    std::lock_guard lock(state_->mutex);
    state_->messages.put(request, std::move(message));
    return jsonReply({{"received", request}});
}

// Accepts a missing preview as an empty picture, which the share page then shows as "无". Hex that
// does not decode is refused with 400, and nothing is stored.
DemoSocial::Page DemoSocial::qqMessage(const std::string& body) {
    json m = platform::parseJson(body);
    const auto request = demoText(m, "request", 16).value_or("");
    const auto appId = demoText(m, "appid", 32).value_or("");
    auto preview = hexDecode(demoText(m, "preview", kMaxQQPreviewHexBytes).value_or(""));
    if (!std::regex_match(request, kRequestId) || appId != state_->options.qqAppId || !preview)
        return {400, "application/json", R"({"error":"not a message of the registered application"})"};
    Message message;
    message.appId = appId;
    message.thumb = std::move(*preview);
    std::lock_guard lock(state_->mutex);
    // QQ's requests have ids of their own: kept apart from WeChat's.
    state_->messages.put("qq:" + request, std::move(message));
    return jsonReply({{"received", request}});
}

// Routes by prefix: "qq/auth/allow" goes to qqPage as "auth/allow", while "wechat/share" and a
// bare "share" are both taken as WeChat's. The request and application ids are checked before any
// step runs, so the links below can be built from them unescaped.
DemoSocial::Page DemoSocial::page(const std::string& road, const std::map<std::string, std::string>& query) {
    if (road.rfind("qq/", 0) == 0)
        return qqPage(road.substr(3), query);
    if (road.rfind("weibo/", 0) == 0)
        return weiboPage(road.substr(6), query);
    const std::string step = road.rfind("wechat/", 0) == 0 ? road.substr(7) : road;
    const std::string request = queryValue(query, "request");
    const std::string appId = queryValue(query, "appid");
    if (!std::regex_match(request, kRequestId) || !std::regex_match(appId, kAppId) ||
        appId != state_->options.weChatAppId)
        return htmlReply(404, "微信", "<p>应用未注册或请求无效</p>");
    // The returning addresses are of the registered id's scheme only: never one a browser would run or fetch.
    std::string scheme = appId;
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (step == "share") {
        std::optional<Message> message;
        {
            // The message is copied so that the page can be built after the lock is released. It
            // is looked up and not taken, so reloading the share page shows it again.
            std::lock_guard lock(state_->mutex);
            if (auto* found = state_->messages.find(request))
                message = *found;
        }
        if (!message)
            return htmlReply(404, "微信", "<p>没有收到要分享的内容</p>");
        return sharePage(*message, scheme + "://share/?request=" + request + "&ret=");
    }
    const std::string state = queryValue(query, "state");
    // Applies to the sign-in steps alone, since sharing has already returned above. An empty state
    // is refused too, as the pattern wants at least one character.
    if (!std::regex_match(state, kState))
        return htmlReply(400, "微信登录", "<p>授权请求无效</p>");
    const std::string back = scheme + "://oauth/?request=" + request + "&state=" + state + "&ret=";
    std::string user = queryValue(query, "user");
    // A missing or overlong name falls back to the demo user and does not fail the request. The
    // check comes before the steps so that both the page and the allow step apply it.
    if (user.empty() || user.size() > kMaxUserBytes)
        user = kDemoWeChatUser;
    // Ties the consent to one request and one state: the allow step must bring the same pair the
    // page was shown with, or it finds nothing to take.
    const std::string ask = "wechat:" + request + ":" + state;
    if (step == "auth") {
        if (queryValue(query, "scope") != "snsapi_userinfo")
            return htmlReply(400, "微信登录", "<p>授权范围无效</p>");
        {
            std::lock_guard lock(state_->mutex);
            // Showing the page again for the same request and state renews its time. A page shown
            // at second 100 can be answered up to and including second 400.
            state_->asked.put(ask, {state_->now() + kCodeLifetime});
        }
        std::string body = "<h2>禾鸥 申请使用</h2><p>你的公开信息（昵称、头像）</p>";
        body += "<p>微信用户：" + escapeHtml(user) + "</p>";
        // The user name is the one part that may hold any character, so it alone is
        // percent-encoded; the patterns above already limit the others to characters that are
        // plain in a query.
        body += link("/social/wechat/auth/allow?request=" + request + "&appid=" + appId + "&state=" + state +
                         "&user=" + percentEncode(user),
                     "同意");
        body += link(back + "-4&errStr=" + percentEncode("用户拒绝授权"), "拒绝");
        return htmlReply(200, "微信登录", body);
    }
    if (step == "auth/allow") {
        const std::string code = randomHex(16);
        {
            std::lock_guard lock(state_->mutex);
            // Only the answer to a page this side showed, once: a code is never had for the asking.
            auto asked = state_->asked.take(ask);
            // The entry has been taken by now, so a late answer uses it up as well and the
            // authorisation page has to be shown again. The lock is released on this early return
            // too.
            if (!asked || asked->expires < state_->now())
                return htmlReply(400, "微信登录", "<p>授权请求无效或已过期</p>");
            // The application id is stored with the code so that the exchange can compare it. The
            // code's own time starts here, not when the page was shown.
            state_->codes.put(code, {appId, openIdOf(user), user, state_->now() + kCodeLifetime});
        }
        return htmlReply(200, "微信登录", "<h2>已同意授权</h2>" + link(back + "0&code=" + code, "返回禾鸥"));
    }
    return htmlReply(404, "微信", "<p>页面不存在</p>");
}

DemoSocial::Page DemoSocial::qqPage(const std::string& step, const std::map<std::string, std::string>& query) {
    const std::string request = queryValue(query, "request");
    const std::string appId = queryValue(query, "appid");
    if (!std::regex_match(request, kRequestId) || appId != state_->options.qqAppId)
        return htmlReply(404, "QQ", "<p>应用未注册或请求无效</p>");
    // QQ returns with the scheme "tencent" and the application id: nothing a browser would run or fetch.
    const std::string scheme = "tencent" + appId;
    std::string user = queryValue(query, "user");
    if (user.empty() || user.size() > kMaxUserBytes)
        user = kDemoQQUser;
    if (step == "share") {
        const std::string back = scheme + "://share/?request=" + request + "&result=";
        const std::string where = queryValue(query, "qzone") == "1" ? "分享到QQ空间" : "发送给QQ好友";
        std::string body = "<h2>" + escapeHtml(where) + "</h2>";
        body += link(back + "-4", "取消");
        body += link(back + "0", "发送");
        body += "<p>" + escapeHtml(queryValue(query, "title")) + "</p>";
        std::optional<std::string> preview;
        {
            std::lock_guard lock(state_->mutex);
            if (auto* found = state_->messages.find("qq:" + request))
                preview = found->thumb;
        }
        // No stored message leaves the preview line out altogether, while a message with an empty
        // preview shows "无".
        if (preview) {
            const std::string picture = pictureSummary(*preview);
            body += "<p>预览图：" +
                    escapeHtml(preview->empty() ? std::string("无")
                                                : (picture.empty() ? std::string("无法识别") : picture) + "，" +
                                                      std::to_string(preview->size()) + " 字节") +
                    "</p>";
        }
        body += "<p>" + escapeHtml(queryValue(query, "url")) + "</p>";
        return htmlReply(200, where, body);
    }
    const std::string back = scheme + "://oauth/?request=" + request + "&ret=";
    // QQ's sign-in carries no state, so the request id alone identifies the page. The prefix keeps
    // it apart from WeChat's entries in the same map.
    const std::string ask = "qq:" + request;
    if (step == "auth") {
        {
            std::lock_guard lock(state_->mutex);
            state_->asked.put(ask, {state_->now() + kCodeLifetime});
        }
        std::string body = "<h2>禾鸥 申请获得</h2><p>你的昵称、头像</p>";
        body += "<p>QQ用户：" + escapeHtml(user) + "</p>";
        body += link("/social/qq/auth/allow?request=" + request + "&appid=" + appId + "&user=" + percentEncode(user),
                     "同意");
        body += link(back + "-1&cancelled=1", "取消");
        return htmlReply(200, "QQ登录", body);
    }
    if (step == "auth/allow") {
        const std::string openId = qqOpenIdOf(user);
        const std::string token = randomHex(16);
        {
            std::lock_guard lock(state_->mutex);
            auto asked = state_->asked.take(ask);
            if (!asked || asked->expires < state_->now())
                return htmlReply(400, "QQ登录", "<p>授权请求无效或已过期</p>");
            // Stored before the link is shown, so the account handler can find the token as soon
            // as the application returns with it. There is no code to exchange in between, hence
            // the longer token lifetime straight away.
            state_->qqTokens.put(token, {openId, user, state_->now() + kTokenLifetime});
        }
        return htmlReply(200, "QQ登录",
                         "<h2>已授权</h2>" + link(back + "0&openid=" + openId + "&access_token=" + token, "返回禾鸥"));
    }
    return htmlReply(404, "QQ", "<p>页面不存在</p>");
}

// Keeps nothing in State and takes no lock: the outcome travels entirely in the return link, where
// kind tells a post from a sign-in and status is 0 for done or -1 for cancelled.
DemoSocial::Page DemoSocial::weiboPage(const std::string& step, const std::map<std::string, std::string>& query) {
    const std::string request = queryValue(query, "request");
    const std::string appKey = queryValue(query, "appkey");
    if (!std::regex_match(request, kRequestId) || appKey != state_->options.weiboAppKey)
        return htmlReply(404, "微博", "<p>应用未注册或请求无效</p>");
    // Weibo returns with the scheme "wb" and the key: nothing a browser would run or fetch.
    const std::string back = "wb" + appKey + "://response/?request=" + request;
    if (step == "share") {
        std::string body = "<h2>分享到微博</h2>";
        body += link(back + "&kind=send&status=-1", "取消");
        body += link(back + "&kind=send&status=0", "发送");
        body += "<p>" + escapeHtml(queryValue(query, "text")) + "</p>";
        if (!queryValue(query, "url").empty())
            body += "<p>" + escapeHtml(queryValue(query, "url")) + "</p>";
        return htmlReply(200, "分享到微博", body);
    }
    if (step == "auth") {
        std::string body = "<h2>禾鸥 申请使用你的微博帐号</h2>";
        body += link(back + "&kind=auth&status=0&access_token=" + randomHex(16) + "&uid=" + randomHex(8), "授权");
        body += link(back + "&kind=auth&status=-1", "取消");
        return htmlReply(200, "微博登录", body);
    }
    return htmlReply(404, "微博", "<p>页面不存在</p>");
}

// Uses all 32 MD5 digits with no letter in front, unlike WeChat's 28 characters. Hashing the
// application id in gives the same name a different open id under another application.
std::string DemoSocial::qqOpenIdOf(const std::string& user) const {
    return platform::md5Hex(state_->options.qqAppId + ":" + user).substr(0, 32);
}

// The application id, secret and grant type are checked before the code is touched, so a request
// that fails on one of them leaves the code usable. Failures are also sent with status 200, and
// the caller tells them by errcode.
DemoSocial::Page DemoSocial::accessToken(const std::map<std::string, std::string>& query) {
    auto error = [](int code, const char* text) { return tokenReply({{"errcode", code}, {"errmsg", text}}); };
    if (queryValue(query, "appid") != state_->options.weChatAppId)
        return error(40013, "invalid appid");
    if (!equalSocialSecrets(queryValue(query, "secret"), state_->options.weChatAppSecret))
        return error(40125, "invalid appsecret");
    if (queryValue(query, "grant_type") != "authorization_code")
        return error(40002, "invalid grant_type");
    std::lock_guard lock(state_->mutex);
    // Once: a code is gone with its first exchange, good or late.
    auto code = state_->codes.take(queryValue(query, "code"));
    if (!code || code->appId != state_->options.weChatAppId || code->expires < state_->now())
        return error(40029, "invalid code");
    const std::string token = randomHex(32);
    state_->tokens.put(token, {code->openId, code->user, state_->now() + kTokenLifetime});
    // The lifetime is held as a double, so it is cast to be written as 7200 and not 7200.0.
    return tokenReply({{"access_token", token},
                       {"expires_in", static_cast<int64_t>(kTokenLifetime)},
                       {"refresh_token", randomHex(32)},
                       {"openid", code->openId},
                       {"scope", "snsapi_userinfo"}});
}

// The handlers hold a plain pointer to the State, so this object must outlive the map they are put
// into.
void DemoSocial::installHandlers(std::map<std::string, Handler>& handlers) {
    State* s = state_.get();
    handlers["account/thirdparty"] = [s](const json& body, int64_t mid) {
        const int64_t platform = demoInteger(body, "opentype", kDemoCodes, 0);
        if (platform != 1 && platform != 2)
            return DemoReply::error(kRetBadRequest, "不支持的登录方式");
        const auto openId = demoText(body, "openid", 64).value_or("");
        const auto accessToken = demoText(body, "access_token", 128).value_or("");
        const auto device = demoText(body, "h_did", DemoAccounts::kMaxDeviceBytes).value_or("");
        // Held until the handler returns, across the call into the accounts. It keeps the token
        // pointer valid, and it stops two sign-ins with the same open id from both finding no link
        // and each making an account.
        std::lock_guard lock(s->mutex);
        // Only a token this side issued, for that very open id, still good: an open id alone proves nothing.
        const Token* token = (platform == 1 ? s->qqTokens : s->tokens).find(accessToken);
        if (openId.empty() || !token || !equalSocialSecrets(token->openId, openId) || token->expires < s->now())
            return DemoReply::error(kRetAccount,
                                    platform == 1 ? "QQ授权已失效，请重新登录" : "微信授权已失效，请重新登录");
        // QQ's sign-in names the application it was made for.
        if (platform == 1 && demoText(body, "openkey", 64).value_or("") != s->options.qqAppId)
            return DemoReply::error(kRetAccount, "QQ授权已失效，请重新登录");
        // The prefix keeps the two platforms' open ids apart in the one table of links and is part
        // of the stored key, so changing it would orphan the links already saved.
        const std::string key = (platform == 1 ? "qq:" : "wechat:") + openId;
        std::optional<int64_t> linked;
        if (auto it = s->links.find(key); it != s->links.end())
            linked = it->second;
        // A new account is of the kind of the account the request signs in from (the edition's guest), proved by
        // its token; an id named without one is nobody's, and makes a student.
        int64_t cate = 1;
        auto* accounts = s->options.accounts;
        if (mid != 0 && accounts->authenticate(mid, demoText(body, "token").value_or("")))
            if (auto account = accounts->account(mid))
                cate = account->cate;
        // The callback receives the account actually signed in, which for a new one is not known
        // beforehand. It adds the link when that differs from the one looked up; an empty lookup
        // counts as different. It refers to the local key, so it must not be kept beyond this
        // call.
        DemoAccounts::Alongside link{&s->area, [s, &key, linked](int64_t signedIn) {
                                         auto changes = s->area.changes();
                                         if (linked != signedIn)
                                             changes.put("links", key, signedIn);
                                         return changes;
                                     }};
        auto reply = accounts->signInSocialUser(linked, cate, token->user, device, link);
        // A sign-in that did not succeed is passed on as it is, before the table in memory is
        // touched, so no link appears there for an account that was not signed in.
        if (reply.ret != 1)
            return reply;
        const int64_t signedIn = demoInteger(reply.data, "mid", kDemoIds, 0);
        if (signedIn != 0)
            s->links[key] = signedIn;
        return reply;
    };
}

} // namespace demo
