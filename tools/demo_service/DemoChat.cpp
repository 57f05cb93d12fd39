#include "DemoChat.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace demo {

using nlohmann::json;

namespace {

constexpr const char* kMessagesFixture = "im/demo_messages";
constexpr size_t kPageSize = 20;
// What one account may send in a run before its oldest messages are forgotten.
constexpr size_t kMaxSentPerAccount = 1000;
constexpr size_t kMaxContentBytes = 64 * 1024;
// Ids of messages sent in this run start above the fixture's.
constexpr int64_t kFirstSentId = 100000;
// A one-to-one conversation's dialog id: this base plus the lower and the higher user id mixed.
constexpr int64_t kSingleDialogBase = 500000000;

std::optional<int64_t> positive(const json& body, const char* key) {
    auto it = body.find(key);
    if (it == body.end() || !it->is_number_integer())
        return std::nullopt;
    const auto value = it->get<int64_t>();
    return value > 0 ? std::optional<int64_t>(value) : std::nullopt;
}

int64_t number(const json& value, const char* key) {
    auto it = value.find(key);
    return it != value.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct ChatState {
    std::mutex mutex;
    int64_t nextId = kFirstSentId;
    std::map<int64_t, std::vector<json>> sent;       // by sender
    std::map<int64_t, std::set<int64_t>> hidden;     // message ids deleted, by account
    std::map<int64_t, std::set<int64_t>> hiddenPeer; // one-to-one conversations deleted, by account
    std::map<int64_t, std::set<int64_t>> hiddenDialog;
};

// The messages an account sees, oldest first. Fixture messages are addressed to every account.
std::vector<json> visibleMessages(ChatState& state, const std::map<std::string, json>& fixtures, int64_t mid) {
    std::vector<json> all;
    if (auto it = fixtures.find(kMessagesFixture); it != fixtures.end() && it->second.contains("messages"))
        for (const auto& message : it->second["messages"])
            if (message.is_object())
                all.push_back(message);
    if (auto it = state.sent.find(mid); it != state.sent.end())
        all.insert(all.end(), it->second.begin(), it->second.end());
    const auto& ids = state.hidden[mid];
    const auto& peers = state.hiddenPeer[mid];
    const auto& dialogs = state.hiddenDialog[mid];
    std::erase_if(all, [&](const json& m) {
        return ids.count(number(m, "msgid")) || (number(m, "ctype") == 1 && peers.count(number(m, "peerid"))) ||
               (number(m, "ctype") != 1 && dialogs.count(number(m, "dialogid")));
    });
    std::stable_sort(all.begin(), all.end(),
                     [](const json& a, const json& b) { return number(a, "msgid") < number(b, "msgid"); });
    return all;
}

json usersOf(const std::map<std::string, json>& fixtures) {
    if (auto it = fixtures.find(kMessagesFixture); it != fixtures.end() && it->second.contains("users"))
        return it->second["users"];
    return json::array();
}

std::optional<DemoReply> badMessage(const json& body) {
    auto content = body.find("content");
    if (content == body.end() || !content->is_string() ||
        content->get_ref<const std::string&>().size() > kMaxContentBytes)
        return DemoReply::error(kRetBadRequest, "请求格式错误");
    const int64_t scene = number(body, "scene");
    if (!positive(body, "mtype") || !positive(body, "localid") || (scene != 1 && scene != 2))
        return DemoReply::error(kRetBadRequest, "请求格式错误");
    return std::nullopt;
}

json storedMessage(const json& body, int64_t ctype, int64_t mid, int64_t peer, int64_t dialogId, int64_t msgid,
                   int64_t ct) {
    return {{"ctype", ctype},
            {"mtype", number(body, "mtype")},
            {"uid", mid},
            {"peerid", peer},
            {"dialogid", dialogId},
            {"msgid", msgid},
            {"ct", ct},
            {"content", body.value("content", std::string())},
            {"localid", number(body, "localid")},
            {"at", body.value("at", json::array())}};
}

} // namespace

void installChatHandlers(std::map<std::string, DemoHandler>& handlers, const std::map<std::string, json>& fixtures) {
    auto state = std::make_shared<ChatState>();
    const auto* f = &fixtures;
    auto signedIn = [](int64_t mid, const std::function<DemoReply()>& run) {
        return mid == 0 ? DemoReply::error(kRetAccount, "请先登录") : run();
    };

    handlers["im/sync_msgs"] = [state, f, signedIn](const json& body, int64_t mid) {
        return signedIn(mid, [&] {
            std::lock_guard lock(state->mutex);
            const int64_t after = std::max(number(body, "max_msgid"), number(body, "bmsgid"));
            auto all = visibleMessages(*state, *f, mid);
            const int64_t maxRecord = all.empty() ? number(body, "max_msgid") : number(all.back(), "msgid");
            std::erase_if(all, [&](const json& m) { return number(m, "msgid") <= after; });
            const bool more = all.size() > kPageSize;
            if (more)
                all.resize(kPageSize);
            const int64_t next = all.empty() ? after : number(all.back(), "msgid");
            return DemoReply::ok(
                {{"ent",
                  {{"msgs", all}, {"more", more}, {"bmsgid", next}, {"max_record_msgid", std::max(maxRecord, next)}}},
                 {"ext", {{"users", usersOf(*f)}}}});
        });
    };

    handlers["im/history/msgs"] = [state, f, signedIn](const json& body, int64_t mid) {
        return signedIn(mid, [&] {
            const auto peer = positive(body, "touid");
            const auto dialog = positive(body, "dialogid");
            if (!peer && !dialog)
                return DemoReply::error(kRetBadRequest, "请求格式错误");
            const int64_t offset = number(body, "offset");
            std::lock_guard lock(state->mutex);
            auto all = visibleMessages(*state, *f, mid);
            std::erase_if(all, [&](const json& m) {
                const bool mine = peer ? number(m, "ctype") == 1 && number(m, "peerid") == *peer
                                       : number(m, "ctype") != 1 && number(m, "dialogid") == *dialog;
                return !mine || (offset > 0 && number(m, "msgid") > offset);
            });
            // The newest page below the offset, oldest first.
            const bool more = all.size() > kPageSize;
            if (more)
                all.erase(all.begin(), all.end() - kPageSize);
            return DemoReply::ok({{"ent", {{"items", all}, {"more", more}}}, {"ext", {{"users", usersOf(*f)}}}});
        });
    };

    const std::vector<std::pair<std::string, std::string>> deletions = {
        {"im/del/msg", "msgid"}, {"im/del/dialog", "dialogid"}, {"im/del/sin/dialog", "touid"}};
    for (const auto& [path, key] : deletions) {
        handlers[path] = [state, signedIn, path = path, key = key](const json& body, int64_t mid) {
            return signedIn(mid, [&] {
                const auto id = positive(body, key.c_str());
                if (!id)
                    return DemoReply::error(kRetBadRequest, "请求格式错误");
                std::lock_guard lock(state->mutex);
                auto& hidden = path == "im/del/msg"      ? state->hidden[mid]
                               : path == "im/del/dialog" ? state->hiddenDialog[mid]
                                                         : state->hiddenPeer[mid];
                hidden.insert(*id);
                return DemoReply::ok();
            });
        };
    }

    auto keep = [state](int64_t mid, json message) {
        auto& sent = state->sent[mid];
        if (sent.size() >= kMaxSentPerAccount)
            sent.erase(sent.begin());
        sent.push_back(std::move(message));
    };

    handlers["im/sinchat"] = [state, signedIn, keep](const json& body, int64_t mid) {
        return signedIn(mid, [&] {
            const auto peer = positive(body, "touser");
            if (!peer || *peer == mid)
                return DemoReply::error(kRetBadRequest, "请求格式错误");
            if (auto bad = badMessage(body))
                return *bad;
            std::lock_guard lock(state->mutex);
            const int64_t msgid = state->nextId++;
            const int64_t ct = nowSeconds();
            const int64_t dialogId =
                kSingleDialogBase + std::min(mid, *peer) % 1000 * 1000 + std::max(mid, *peer) % 1000;
            keep(mid, storedMessage(body, 1, mid, *peer, dialogId, msgid, ct));
            return DemoReply::ok({{"dialogid", dialogId}, {"msgid", msgid}, {"ct", ct}});
        });
    };

    handlers["im/group/chat"] = [state, signedIn, keep](const json& body, int64_t mid) {
        return signedIn(mid, [&] {
            const auto dialog = positive(body, "dialogid");
            auto at = body.find("at");
            if (!dialog || at == body.end() || !at->is_array())
                return DemoReply::error(kRetBadRequest, "请求格式错误");
            if (auto bad = badMessage(body))
                return *bad;
            std::lock_guard lock(state->mutex);
            const int64_t msgid = state->nextId++;
            const int64_t ct = nowSeconds();
            // The sender's own group messages carry no peer.
            keep(mid, storedMessage(body, 2, mid, 0, *dialog, msgid, ct));
            return DemoReply::ok({{"msgid", msgid}, {"ct", ct}});
        });
    };

    handlers["trans/to"] = [](const json& body, int64_t) {
        auto q = body.find("q");
        auto lan = body.find("lan");
        if (q == body.end() || !q->is_string() || lan == body.end() || !lan->is_string() ||
            q->get_ref<const std::string&>().size() > kMaxContentBytes)
            return DemoReply::error(kRetBadRequest, "请求格式错误");
        // The demo has no translator: it marks the text with the language asked for.
        return DemoReply::ok({{"rs", "[" + lan->get<std::string>() + "] " + q->get<std::string>()}});
    };
}

} // namespace demo
