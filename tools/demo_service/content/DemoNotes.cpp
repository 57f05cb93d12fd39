/*
 * Keeps the study notes in a vector in memory and mirrors every change into the state file, with
 * one mutex over notes, per-author counts and the last id. Requests that carry content go through
 * read(), which checks and copies the fields before the lock is taken; ownership is checked
 * afterwards, on the stored note. Replies and saved entries are built by the same noteJson(). The
 * profile handlers are wrapped at installation to show the count from this store.
 */
#include "DemoNotes.h"
#include "DemoClock.h"

#include "DemoAreaState.h"
#include "DemoJson.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace demo {

using nlohmann::json;

// Names of their own: the demo service's sources share unity batches.
namespace demo_notes {

constexpr size_t kMaxTitleBytes = 200;
constexpr size_t kMaxTextBytes = 20000;
constexpr size_t kMaxPictures = 9;
constexpr size_t kMaxAddressBytes = 2048;
constexpr int64_t kPageSize = 20;

struct Note {
    int64_t id = 0;
    int64_t owner = 0;
    std::string title;
    std::string text;
    // Starts as an empty array, so a note without pictures is sent as [] and not as null.
    json pictures = json::array();
    // Set by add() and change(); a view report leaves it alone.
    int64_t updated = 0;
    int64_t views = 0;
};

// A text of the body within its limit; nothing for another kind or a longer text. A missing key is empty.
std::optional<std::string> noteText(const json& body, const char* key, size_t limit) {
    if (!body.contains(key))
        return std::string();
    return demoText(body, key, limit);
}

class Notes : public DemoNotes {
public:
    explicit Notes(DemoNotesOptions options)
        : options_(std::move(options)), file_(options_.stateFile, {{{"notes", DemoAreaLayout::byNumber("lid")}}, {}}) {
        load();
    }

    // Looks the author up without inserting, so asking about people without notes does not grow
    // the map.
    int64_t countOf(int64_t owner) const override {
        std::lock_guard lock(mutex_);
        auto it = perAuthor_.find(owner);
        return it == perAuthor_.end() ? 0 : static_cast<int64_t>(it->second);
    }

    DemoReply add(const json& body, int64_t mid) {
        if (mid <= 0)
            return DemoReply::error(kRetAccount, "请先登录");
        Note note;
        if (auto refused = read(body, note))
            return *refused;
        std::lock_guard lock(mutex_);
        // Each author's own limit: nobody's notes make room for anybody else's.
        if (perAuthor_[mid] >= options_.maxPerAuthor)
            return DemoReply::error(kRetBadRequest, "笔记太多了");
        // The id is saved as "last" in the same write as the note, so ids are not reused after a
        // restart. If notes 1 to 7 exist and 7 is deleted, "last" still says 7 and the next note
        // gets 8.
        note.id = ++lastId_;
        note.owner = mid;
        note.updated = now();
        notes_.push_back(note);
        ++perAuthor_[mid];
        file_.write(file_.changes().set("last", lastId_).put("notes", noteJson(note)));
        return DemoReply::ok(reply(note));
    }

    // Replaces title, text and pictures as a whole: a field missing from the request empties the
    // stored one. Id, owner, views and the place in the list stay.
    DemoReply change(const json& body, int64_t mid) {
        if (mid <= 0)
            return DemoReply::error(kRetAccount, "请先登录");
        const int64_t id = demoInteger(body, "lid", kDemoIds, 0);
        // The request is read into a separate note, so a refusal halfway through leaves the stored
        // one intact.
        Note fields;
        if (auto refused = read(body, fields))
            return *refused;
        std::lock_guard lock(mutex_);
        // An unusable "lid" has become 0, which no stored note has, so it is answered like a
        // deleted note.
        Note* note = find(id);
        if (!note)
            return DemoReply::error(kRetNoteDeleted, "笔记已删除");
        if (note->owner != mid)
            return DemoReply::error(kRetBadRequest, "只能修改自己的笔记");
        note->title = std::move(fields.title);
        note->text = std::move(fields.text);
        note->pictures = std::move(fields.pictures);
        note->updated = now();
        keep(*note);
        return DemoReply::ok(reply(*note));
    }

    DemoReply remove(const json& body, int64_t mid) {
        if (mid <= 0)
            return DemoReply::error(kRetAccount, "请先登录");
        const int64_t id = demoInteger(body, "lid", kDemoIds, 0);
        std::lock_guard lock(mutex_);
        Note* note = find(id);
        if (!note)
            return DemoReply::error(kRetNoteDeleted, "笔记已删除");
        if (note->owner != mid)
            return DemoReply::error(kRetBadRequest, "只能删除自己的笔记");
        // This invalidates the pointer found above, so the owner must be compared before it.
        std::erase_if(notes_, [id](const Note& n) { return n.id == id; });
        // The owner check guarantees an entry of at least 1 here, so the unsigned count cannot
        // wrap. An entry that reaches 0 is removed.
        if (--perAuthor_[mid] == 0)
            perAuthor_.erase(mid);
        file_.write(file_.changes().erase("notes", std::to_string(id)));
        return DemoReply::ok();
    }

    DemoReply detail(const json& body, int64_t) const {
        const int64_t id = demoInteger(body, "lid", kDemoIds, 0);
        std::lock_guard lock(mutex_);
        const Note* note = find(id);
        if (!note)
            return DemoReply::error(kRetNoteDeleted, "笔记已删除");
        return DemoReply::ok(reply(*note));
    }

    DemoReply play(const json& body, int64_t) {
        const int64_t id = demoInteger(body, "lid", kDemoIds, 0);
        std::lock_guard lock(mutex_);
        Note* note = find(id);
        if (!note)
            return DemoReply::error(kRetNoteDeleted, "笔记已删除");
        // Each report counts, including repeated ones and the author's own, and each is written to
        // the state.
        ++note->views;
        keep(*note);
        return DemoReply::ok();
    }

    // Walks the vector backwards for the newest first. A changed note keeps its old position,
    // since change() edits it in place.
    DemoReply list(const json& body, int64_t) const {
        const int64_t owner = demoInteger(body, "owner", kDemoIds, 0);
        const int64_t offset = demoInteger(body, "offset", kDemoCounts, 0);
        json items = json::array();
        int64_t seen = 0;
        bool more = false;
        std::lock_guard lock(mutex_);
        for (auto it = notes_.rbegin(); it != notes_.rend(); ++it) {
            if (it->owner != owner)
                continue;
            if (seen++ < offset)
                continue;
            // Finding one more note after a full page is what sets "more". With 45 notes, offset
            // 20 returns 20 items, next 40 and more true; offset 40 returns 5 items, next 45 and
            // more false.
            if (static_cast<int64_t>(items.size()) == kPageSize) {
                more = true;
                break;
            }
            items.push_back(noteJson(*it));
        }
        json users = json::array();
        // The author is the only person on the page, and is left out when the page is empty.
        if (!items.empty())
            users.push_back(person(owner));
        const int64_t next = offset + static_cast<int64_t>(items.size());
        return DemoReply::ok(
            {{"ent", {{"offset", next}, {"more", more}, {"items", std::move(items)}}}, {"ext", {{"users", users}}}});
    }

private:
    int64_t now() const { return demoWallSeconds(options_.now); }

    // The title, text and pictures of a request; the refusal when one is out of its range.
    std::optional<DemoReply> read(const json& body, Note& note) const {
        // A refusal over the pictures comes after title and text have been filled in, so callers
        // must discard the note whenever this returns a reply.
        auto title = noteText(body, "title", kMaxTitleBytes);
        auto text = noteText(body, "text", kMaxTextBytes);
        if (!title || !text)
            return DemoReply::error(kRetBadRequest, "笔记太长了");
        note.title = std::move(*title);
        note.text = std::move(*text);
        note.pictures = json::array();
        auto pictures = body.find("pictures");
        if (pictures == body.end())
            return std::nullopt;
        if (!pictures->is_array())
            return DemoReply::error(kRetBadRequest, "请求格式错误");
        if (pictures->size() > kMaxPictures)
            return DemoReply::error(kRetBadRequest, "笔记最多添加9张图片");
        for (const auto& picture : *pictures) {
            if (!picture.is_object())
                return DemoReply::error(kRetBadRequest, "请求格式错误");
            auto tiny = demoText(picture, "tiny", kMaxAddressBytes);
            auto origin = demoText(picture, "origin", kMaxAddressBytes);
            if (!tiny || !origin)
                return DemoReply::error(kRetBadRequest, "请求格式错误");
            // Only this service's own pictures: the readers' phones load whatever address a note holds.
            auto keptTiny = kept(*tiny);
            auto keptOrigin = kept(*origin);
            if (!keptTiny || !keptOrigin)
                return DemoReply::error(kRetBadRequest, "图片地址不正确");
            // Stores the addresses as the picture function returned them, not as the request sent
            // them.
            note.pictures.push_back({{"tiny", *keptTiny}, {"origin", *keptOrigin}});
        }
        return std::nullopt;
    }

    std::optional<std::string> kept(const std::string& address) const {
        // With no picture function set, every address is refused, and with it any note that has
        // pictures.
        return options_.picture ? options_.picture(address) : std::nullopt;
    }

    // Call with the lock held. The pointer goes into the vector, so it is valid only until a note
    // is added or removed.
    Note* find(int64_t id) {
        auto it = std::find_if(notes_.begin(), notes_.end(), [id](const Note& n) { return n.id == id; });
        return it == notes_.end() ? nullptr : &*it;
    }
    // Casting const away is harmless here because the other overload modifies nothing; it only
    // avoids writing the search twice.
    const Note* find(int64_t id) const { return const_cast<Notes*>(this)->find(id); }

    json person(int64_t mid) const { return demoPerson(options_.accounts, mid); }

    // Used for replies and for the state file alike, so renaming a key affects both the clients
    // and load(). "lid" is also the key named in the layout.
    static json noteJson(const Note& note) {
        return {{"lid", note.id},
                {"uid", note.owner},
                {"title", note.title},
                {"text", note.text},
                {"pictures", note.pictures},
                {"ut", note.updated},
                {"play", note.views},
                {"replycn", 0}};
    }

    // Callers hold the mutex while the author is looked up here. It is not recursive, so that
    // lookup must not call back into this store, for example through countOf().
    json reply(const Note& note) const {
        return {{"ent", {{"info", noteJson(note)}}}, {"ext", {{"users", json::array({person(note.owner)})}}}};
    }

    void load() {
        auto state = file_.load();
        if (!state)
            return;
        lastId_ = demoInteger(*state, "last", kDemoIds, 0);
        if (auto list = state->find("notes"); list != state->end() && list->is_array())
            for (const auto& entry : *list) {
                if (!entry.is_object())
                    continue;
                Note note;
                note.id = demoInteger(entry, "lid", kDemoIds, 0);
                note.owner = demoInteger(entry, "uid", kDemoIds, 0);
                // Notes without a positive id or owner are skipped, as neither find() nor the
                // counts could deal with them.
                if (note.id <= 0 || note.owner <= 0)
                    continue;
                note.title = entry.value("title", json("")).is_string() ? entry["title"].get<std::string>() : "";
                note.text = entry.value("text", json("")).is_string() ? entry["text"].get<std::string>() : "";
                if (auto p = entry.find("pictures"); p != entry.end() && p->is_array())
                    note.pictures = *p;
                note.updated = demoInteger(entry, "ut", kDemoStamps, 0);
                note.views = demoInteger(entry, "play", kDemoCounts, 0);
                // Raises the last id to the highest one loaded, in case "last" is missing or
                // lower, so that a new note cannot take an existing id.
                lastId_ = std::max(lastId_, note.id);
                ++perAuthor_[note.owner];
                notes_.push_back(std::move(note));
            }
    }

    // Called with the lock held.
    void keep(const Note& note) { file_.write(file_.changes().put("notes", noteJson(note))); }

    DemoNotesOptions options_;
    DemoAreaState file_;
    mutable std::mutex mutex_;
    std::vector<Note> notes_;
    // How many notes each author keeps.
    std::map<int64_t, size_t> perAuthor_;
    int64_t lastId_ = 0;
};

// A profile reply's note count from the notes kept here.
DemoHandler countingNotes(DemoHandler inner, std::shared_ptr<Notes> notes, bool own) {
    return [inner = std::move(inner), notes = std::move(notes), own](const json& body, int64_t mid) {
        DemoReply reply = inner ? inner(body, mid) : DemoReply::error(kRetNotServed, "");
        if (reply.ret != 1 || !reply.data.is_object())
            return reply;
        // The own profile counts for the signed-in user, another student's for the "user_id" of
        // the request. The result replaces any "notecn" the inner handler gave.
        const int64_t owner = own ? mid : demoInteger(body, "user_id", kDemoIds, 0);
        reply.data["notecn"] = notes->countOf(owner);
        return reply;
    };
}

} // namespace demo_notes

std::shared_ptr<DemoNotes> installNoteHandlers(std::map<std::string, DemoHandler>& handlers, DemoNotesOptions options) {
    using demo_notes::Notes;
    // Shared by all the handlers below and by the caller, so the store lasts until the last of
    // them is gone.
    auto notes = std::make_shared<Notes>(std::move(options));
    handlers["ugc/note/add"] = [notes](const json& body, int64_t mid) { return notes->add(body, mid); };
    handlers["ugc/note/change"] = [notes](const json& body, int64_t mid) { return notes->change(body, mid); };
    handlers["ugc/note/del"] = [notes](const json& body, int64_t mid) { return notes->remove(body, mid); };
    handlers["ugc/note/detail"] = [notes](const json& body, int64_t mid) { return notes->detail(body, mid); };
    handlers["ugc/note/play"] = [notes](const json& body, int64_t mid) { return notes->play(body, mid); };
    handlers["ugc/note/get"] = [notes](const json& body, int64_t mid) { return notes->list(body, mid); };
    // A profile path that is not registered yet is skipped, and would then show no count from
    // here.
    for (const auto& [path, own] : {std::pair{"profile/stu/me", true}, std::pair{"profile/stu/other", false}})
        if (auto found = handlers.find(path); found != handlers.end())
            found->second = demo_notes::countingNotes(found->second, notes, own);
    return notes;
}

} // namespace demo
