/*
 * Keeps the comments of four kinds of objects in one deque, with a state file behind it, and
 * answers the requests that list, add and delete them. At start the saved entries are read back
 * and the counts rebuilt from them. After that one mutex guards the deque, the counts and the next
 * number, and each change is written to the file before the lock is released. Owner lookups and
 * notices run outside the lock. The handlers share ownership of the store, and one handler that
 * must already be installed is wrapped to show a live's comment count.
 */
#include "DemoComments.h"
#include "DemoClock.h"
#include "DemoJson.h"

#include "DemoAreaState.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace demo {

using nlohmann::json;

// Names of their own: the demo service's sources share unity batches.
namespace demo_comments {

constexpr int64_t kPageSize = 20;
// Bytes, not characters: at three UTF-8 bytes for a common Chinese character, 666 of them (1998
// bytes) fit and 667 do not.
constexpr size_t kMaxTextBytes = 2000;
constexpr int64_t kMaxVoiceSeconds = 600;
constexpr int64_t kNoticeChatType = 10001;

struct Family {
    DemoCommentKind kind;
    const char* path;
    int64_t noticeType;
};
// The installed handlers keep references to these entries, so the table must have static storage.
constexpr std::array<Family, 4> kFamilies{{
    {DemoCommentKind::Note, "ugc/note/reply", 10003},
    {DemoCommentKind::Podcast, "ugc/live/reply", 10002},
    {DemoCommentKind::Program, "ugc/prog/reply", 10005},
    {DemoCommentKind::Live, "ugc/livecast/reply", 10006},
}};

// Empty text is blank too, since all_of holds for an empty range. Only these four ASCII characters
// count as blank, so a full-width space passes as text.
bool blankText(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; });
}

struct Comment {
    DemoCommentKind kind = DemoCommentKind::Note;
    int64_t id = 0;
    int64_t target = 0;
    int64_t author = 0;
    // The person being answered, by account number, not a comment number; 0 when nobody is.
    int64_t replied = 0;
    std::string text;
    std::string audio; // as kept: "{base}/uploads/NAME"
    int64_t audioLength = 0;
    int64_t time = 0;
};

class Comments : public DemoComments {
public:
    explicit Comments(DemoCommentsOptions options)
        : options_(std::move(options)),
          file_(options_.stateFile, {{{"comments", DemoAreaLayout::byNumber("cid")}}, {}}) {
        // Runs in the body, when the file, the maps and the next number are already initialised.
        // It takes no lock because no other thread can have the object yet.
        load();
    }

    int64_t count(DemoCommentKind kind, int64_t id) const override {
        std::lock_guard lock(mutex_);
        auto it = perObject_.find({kind, id});
        return it == perObject_.end() ? 0 : static_cast<int64_t>(it->second);
    }

    // The returned offset is where the next page starts. With 45 comments, offset 20 gives 20
    // items, offset 40 and more = true; offset 40 then gives 5 items, offset 45 and more = false.
    DemoReply list(const Family& family, const json& body) const {
        const auto target = demoInteger(body, "lid", kDemoWholeNumbers);
        const int64_t offset = demoInteger(body, "offset", kDemoWholeNumbers).value_or(0);
        if (!target || *target <= 0 || offset < 0)
            return DemoReply::error(kRetBadRequest, "请求格式错误");
        // The page is copied under the lock, so that building the JSON and looking up people does
        // not hold up other requests.
        std::vector<Comment> page;
        bool more = false;
        {
            std::lock_guard lock(mutex_);
            int64_t index = 0;
            // Newest first: the newest are at the back.
            for (auto it = comments_.rbegin(); it != comments_.rend(); ++it) {
                if (it->kind != family.kind || it->target != *target)
                    continue;
                // The index counts only comments of this object, so comments on other objects
                // never use up the offset.
                if (index++ < offset)
                    continue;
                // Tested before the push: the 21st match is not added, it only proves that another
                // page exists.
                if (static_cast<int64_t>(page.size()) == kPageSize) {
                    more = true;
                    break;
                }
                page.push_back(*it);
            }
        }
        json items = json::array();
        // A set, so someone who wrote or was answered several times on the page is listed once.
        std::set<int64_t> people;
        for (const auto& comment : page) {
            items.push_back(commentJson(comment));
            people.insert(comment.author);
            people.insert(comment.replied);
        }
        return DemoReply::ok(
            {{"ent",
              {{"offset", offset + static_cast<int64_t>(page.size())}, {"more", more}, {"items", std::move(items)}}},
             {"ext", {{"users", persons(people)}}}});
    }

    DemoReply create(const Family& family, const json& body, int64_t mid) {
        if (mid <= 0)
            return DemoReply::error(kRetAccount, "请先登录");
        const auto target = demoInteger(body, "lid", kDemoWholeNumbers);
        const auto replied = demoInteger(body, "replied", kDemoWholeNumbers);
        if (!target || *target <= 0 || !replied || *replied < 0)
            return DemoReply::error(kRetBadRequest, "请求格式错误");
        // The number stays 0 until the comment has passed every check and the lock is held, so a
        // refused request uses up no number.
        Comment comment{family.kind, 0, *target, mid, *replied, {}, {}, 0, now()};
        // The mere presence of "audio" makes this a voice comment; any "text" sent with it is
        // ignored and stays empty.
        if (body.contains("audio")) {
            const auto length = demoInteger(body, "audiolen", kDemoWholeNumbers);
            const auto audio = demoText(body, "audio");
            if (!audio || !length || *length < 1 || *length > kMaxVoiceSeconds)
                return DemoReply::error(kRetBadRequest, "语音无效");
            // Only a clip this service keeps: an address from outside would be played by the owner's phone.
            auto kept = options_.uploadedVoice ? options_.uploadedVoice(*audio, mid) : std::nullopt;
            // Without an uploadedVoice callback there is nothing to vouch for the clip, so every
            // voice comment is refused.
            if (!kept)
                return DemoReply::error(kRetBadRequest, "语音无效");
            comment.audio = *kept;
            comment.audioLength = *length;
        } else {
            auto text = demoText(body, "text");
            if (!text)
                return DemoReply::error(kRetBadRequest, "请求格式错误");
            comment.text = std::move(*text);
            if (blankText(comment.text))
                return DemoReply::error(kRetBadRequest, "请输入评论内容");
            if (comment.text.size() > kMaxTextBytes)
                return DemoReply::error(kRetBadRequest, "评论太长了");
        }
        // Starts at 0, an existing object with nobody to tell, which is what holds when no ownerOf
        // is given. Only an empty answer from the callback means the object does not exist.
        std::optional<int64_t> owner = int64_t{0};
        // Called before the lock is taken: the mutex is not recursive, so a callback that asked
        // for count() under it would deadlock.
        if (options_.ownerOf)
            owner = options_.ownerOf(family.kind, *target, mid);
        if (!owner)
            return DemoReply::error(kRetBadRequest, "内容不存在");
        {
            std::lock_guard lock(mutex_);
            // Each author's own limits: nobody's comments make room for anybody else's.
            if (countOf(perAuthor_, mid) >= options_.maxPerAuthor)
                return DemoReply::error(kRetBadRequest, "评论太多了");
            // Checked under the same lock as the append, so two requests at once cannot both take
            // the last place. With a limit of 500, the 500th comment is accepted and the 501st
            // refused until one is deleted.
            if (countOf(perAuthorOnOne_, std::tuple{mid, family.kind, *target}) >= options_.maxPerAuthorOnOne)
                return DemoReply::error(kRetBadRequest, "这里的评论太多了");
            comment.id = nextId_++;
            comments_.push_back(comment);
            counted(comment, 1);
            // The next number is saved with the comment, so that deleting the newest comment does
            // not free its number after a restart.
            file_.write(file_.changes().set("nextId", nextId_).put("comments", keptJson(comment)));
        }
        // Nobody is told of a comment on their own object. The lock is already released here, so
        // delivery does not block other comment requests.
        if (*owner > 0 && *owner != mid && options_.post) {
            json content = {{"cid", comment.id}, {"lid", comment.target}, {"content", comment.text}};
            options_.post({{"ctype", kNoticeChatType},
                           {"mtype", family.noticeType},
                           {"uid", mid},
                           {"peerid", mid},
                           {"localid", 0},
                           {"dialogid", 0},
                           {"content", content.dump()}},
                          {*owner});
        }
        return DemoReply::ok({{"ent", {{"info", commentJson(comment)}}},
                              {"ext", {{"users", persons({comment.author, comment.replied})}}}});
    }

    DemoReply remove(const Family& family, const json& body, int64_t mid) {
        if (mid <= 0)
            return DemoReply::error(kRetAccount, "请先登录");
        const auto target = demoInteger(body, "lid", kDemoWholeNumbers);
        const auto id = demoInteger(body, "cid", kDemoWholeNumbers);
        if (!target || !id)
            return DemoReply::error(kRetBadRequest, "请求格式错误");
        std::lock_guard lock(mutex_);
        // Kind and object must match as well as the number, so a comment cannot be deleted through
        // another object's path.
        auto found = std::find_if(comments_.begin(), comments_.end(), [&](const Comment& c) {
            return c.kind == family.kind && c.target == *target && c.id == *id;
        });
        if (found == comments_.end())
            return DemoReply::error(kRetBadRequest, "评论不存在");
        if (found->author != mid)
            return DemoReply::error(kRetBadRequest, "只能删除自己的评论");
        // The number is copied and the counts are lowered before the erase, because the found
        // element is gone afterwards.
        const int64_t gone = found->id;
        counted(*found, -1);
        comments_.erase(found);
        file_.write(file_.changes().erase("comments", std::to_string(gone)));
        return DemoReply::ok();
    }

private:
    int64_t now() const { return demoWallSeconds(options_.now); }

    // Both the replies and the state file use these field names, and load() reads the same ones:
    // renaming one here alone would lose that field at the next start.
    static json commentJson(const Comment& comment) {
        return {{"cid", comment.id},
                {"lid", comment.target},
                {"uid", comment.author},
                {"replied", comment.replied},
                {"text", comment.text},
                {"audio", comment.audio},
                {"audiolen", comment.audioLength},
                {"ct", comment.time},
                {"replycn", 0}};
    }

    json persons(const std::set<int64_t>& mids) const {
        json users = json::array();
        for (int64_t mid : mids) {
            // Skips the 0 that stands for answering nobody.
            if (mid <= 0)
                continue;
            users.push_back(demoPerson(options_.accounts, mid));
        }
        return users;
    }

    // This number is stored in the file, so reordering the enumerators would move saved comments
    // to another kind.
    static int kindNumber(DemoCommentKind kind) { return static_cast<int>(kind); }

    // Entries without a valid kind or number are skipped, and other unreadable fields fall back to
    // 0 or empty text. File order becomes deque order, whose back list() takes as newest.
    void load() {
        auto state = file_.load();
        if (!state)
            return;
        if (auto next = demoInteger(*state, "nextId", kDemoWholeNumbers); next && *next > 0)
            nextId_ = *next;
        auto list = state->find("comments");
        if (list == state->end() || !list->is_array())
            return;
        for (const auto& entry : *list) {
            if (!entry.is_object())
                continue;
            const auto kind = demoInteger(entry, "kind", kDemoWholeNumbers);
            const auto id = demoInteger(entry, "cid", kDemoWholeNumbers);
            // Live is the last kind, number 3, so 0 to 3 pass and 4 is skipped. A kind added after
            // it needs this bound raised.
            if (!kind || *kind < 0 || *kind > kindNumber(DemoCommentKind::Live) || !id || *id <= 0)
                continue;
            Comment comment;
            comment.kind = static_cast<DemoCommentKind>(*kind);
            comment.id = *id;
            comment.target = demoInteger(entry, "lid", kDemoWholeNumbers).value_or(0);
            comment.author = demoInteger(entry, "uid", kDemoWholeNumbers).value_or(0);
            comment.replied = demoInteger(entry, "replied", kDemoWholeNumbers).value_or(0);
            comment.text = entry.value("text", json()).is_string() ? entry["text"].get<std::string>() : "";
            comment.audio = entry.value("audio", json()).is_string() ? entry["audio"].get<std::string>() : "";
            comment.audioLength = demoInteger(entry, "audiolen", kDemoWholeNumbers).value_or(0);
            comment.time = demoInteger(entry, "ct", kDemoWholeNumbers).value_or(0);
            // Keeps the next number above every loaded one even if the saved value is missing or
            // too low: a saved 5 with a comment 9 gives 10.
            nextId_ = std::max(nextId_, comment.id + 1);
            counted(comment, 1);
            comments_.push_back(std::move(comment));
        }
    }

    template <typename Key> static size_t countOf(const std::map<Key, size_t>& counts, const Key& key) {
        auto it = counts.find(key);
        return it == counts.end() ? 0 : it->second;
    }

    // Only the sign of the step matters. A new key starts at 0, and a key that falls back to 0 is
    // erased, so the maps hold only keys with comments. Lowering needs an earlier raise of the
    // same key, since size_t would wrap below 0.
    template <typename Key> static void add(std::map<Key, size_t>& counts, const Key& key, int by) {
        auto& n = counts[key];
        n = by > 0 ? n + 1 : n - 1;
        if (n == 0)
            counts.erase(key);
    }

    // The counts after a comment is kept (1) or deleted (-1).
    void counted(const Comment& c, int by) {
        add(perAuthor_, c.author, by);
        add(perAuthorOnOne_, std::tuple{c.author, c.kind, c.target}, by);
        add(perObject_, std::pair{c.kind, c.target}, by);
    }

    // Replies leave the kind out because the path implies it; the file mixes all kinds and needs
    // it.
    static json keptJson(const Comment& comment) {
        json entry = commentJson(comment);
        entry["kind"] = kindNumber(comment.kind);
        return entry;
    }

    DemoCommentsOptions options_;
    DemoAreaState file_;
    // Mutable so that the const readers can lock it.
    mutable std::mutex mutex_;
    // Oldest first.
    std::deque<Comment> comments_;
    // How many comments each author keeps, each author under each object, and each object has.
    std::map<int64_t, size_t> perAuthor_;
    std::map<std::tuple<int64_t, DemoCommentKind, int64_t>, size_t> perAuthorOnOne_;
    std::map<std::pair<DemoCommentKind, int64_t>, size_t> perObject_;
    int64_t nextId_ = 1;
};

} // namespace demo_comments

std::shared_ptr<DemoComments> installCommentHandlers(std::map<std::string, DemoHandler>& handlers,
                                                     DemoCommentsOptions options) {
    using demo_comments::Comments;
    auto comments = std::make_shared<Comments>(std::move(options));
    // Must loop by reference: the handlers capture the address of the entry, and a copy would be
    // gone after each turn.
    for (const auto& family : demo_comments::kFamilies) {
        const std::string path = family.path;
        handlers[path + "/get"] = [comments, &family](const json& body, int64_t) {
            return comments->list(family, body);
        };
        handlers[path] = [comments, &family](const json& body, int64_t mid) {
            return comments->create(family, body, mid);
        };
        handlers[path + "/del"] = [comments, &family](const json& body, int64_t mid) {
            return comments->remove(family, body, mid);
        };
    }
    if (auto info = handlers.find("ugc/livecast/get/info"); info != handlers.end()) {
        // The earlier handler is moved into the lambda before the lambda takes its place in the
        // map, so the call inside reaches the old one and not itself.
        info->second = [inner = std::move(info->second), comments](const json& body, int64_t mid) {
            DemoReply reply = inner(body, mid);
            // Failed replies and those without the expected shape pass through unchanged.
            if (reply.ret != 1 || !reply.data.is_object())
                return reply;
            auto entity = reply.data.find("ent");
            if (entity == reply.data.end() || !entity->is_object())
                return reply;
            auto live = entity->find("info");
            // The live's number is taken from the reply rather than the request, so the count
            // belongs to the live actually described.
            if (live != entity->end() && live->is_object())
                if (auto id = demoInteger(*live, "lid", kDemoWholeNumbers))
                    (*live)["replycn"] = comments->count(DemoCommentKind::Live, *id);
            return reply;
        };
    } else {
        // Only the joined count is lost in this case; the comment paths above are already
        // installed and work.
        spdlog::warn("demo comments: no live detail to join the comment count into");
    }
    return comments;
}

} // namespace demo
