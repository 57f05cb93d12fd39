/*
 * Answers the "ugc/livecast/" requests from rooms held in memory: lists, enrolment, announcing and
 * editing, the anchor's broadcast, and viewers coming and going. Rooms are filled from the
 * fixture, then from the state file, which also brings back the lives created here. Requests pass
 * through run(), which holds one mutex during the step and posts the messages it queued after
 * unlocking. A step about one live finds it through roomOf or ownRoom, which first drop silent
 * people. Enrolments, reminders, removals, assistants and the whiteboard are saved; presence and
 * the on-air state are not.
 */
#include "DemoLives.h"
#include "DemoAreaState.h"
#include "DemoClock.h"
#include "DemoJson.h"

#include "platform/Files.h"
#include "platform/Json.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

namespace demo {

using nlohmann::json;

// Names of their own: the demo service's sources share unity batches.
namespace demo_lives {

constexpr char kLivesFixture[] = "ugc/livecast/demo_lives";
constexpr char kRosterFixture[] = "recommend/demo_teachers";
// Code 2 answers both for a live or playback that does not exist and for a viewer removed from the
// room; the text beside it tells which.
constexpr int kRetLiveGone = 2;
constexpr int kRetRemoved = 2;
constexpr int kRetMustEnrol = 3;
constexpr int kRetNotYours = 5;
constexpr int kRetLiveOver = 6;
// Used when a request names no limit, and also as the cap on the enrollers that info shows.
constexpr int64_t kPageSize = 20;
constexpr int64_t kMaxPageSize = 50;
constexpr size_t kMaxUrlBytes = 2048;
constexpr int64_t kLiveStatusLiving = 1;
constexpr int64_t kLiveStatusNotLiving = 2;
constexpr int64_t kLiveStatusOver = 100;
// Lives announced here: ids of their own, text bounds, and how many one service keeps.
constexpr int64_t kFirstCreatedLiveId = 90001;
// The text bounds count bytes, not characters: a Chinese character usually takes three in UTF-8,
// so 256 bytes hold about 85 of them.
constexpr size_t kMaxTitleBytes = 256;
constexpr size_t kMaxBriefBytes = 8192;
constexpr size_t kMaxCoverBytes = 2048;
// Lives read back from the state file count towards this too, since addCreated counts both kinds.
constexpr size_t kMaxCreatedLives = 1000;

bool blankText(const std::string& value) {
    // An empty text is blank as well, since all_of holds when there is nothing to test. Codes 9 to
    // 13 are the tab, the line breaks and the other ASCII white space.
    return std::all_of(value.begin(), value.end(), [](unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); });
}

// One live and what is kept about it. The begin is in wall-clock seconds while the times in
// present come from the steady clock, so the two must not be compared with each other.
struct Room {
    int64_t id = 0;
    int64_t owner = 0;
    int64_t begin = 0;
    int64_t duration = 0;
    int64_t price = 0;
    int64_t state = kLiveStatusNotLiving;
    int64_t show = 0;
    std::string title, cover, brief;
    std::vector<std::string> playback;
    // Sets, so that enrolling or asking for a reminder twice counts once, and ids come out in
    // ascending order.
    std::set<int64_t> enrolled, reminded, removed;
    std::vector<int64_t> assistants;
    std::string whiteboard;
    // Announced here rather than read from the fixture: kept in the state file whole.
    bool created = false;
    // Who is in the room, and when each was last heard from.
    std::map<int64_t, double> present;

    // Either sign is enough: a show of 1 ends the live whatever its state says.
    bool over() const { return show == 1 || state == kLiveStatusOver; }
    // The owner is in present but is no viewer: the owner and three others give 3, and the owner
    // alone gives 0. The count of one key is 0 or 1, so the result is never negative.
    int64_t viewers() const {
        return static_cast<int64_t>(present.size()) - static_cast<int64_t>(present.count(owner));
    }
    bool assists(int64_t mid) const { return std::find(assistants.begin(), assistants.end(), mid) != assistants.end(); }
    // Who may watch it, live or played back: its owner and assistants, whoever enrolled (a paid live charges the
    // enrolment), and anyone at all when it is free; never someone removed from it.
    bool letsWatch(int64_t mid) const {
        // Looked at before everything else, so a removal outranks an enrolment, an assistant's
        // place and a free live.
        if (removed.count(mid))
            return false;
        return mid == owner || assists(mid) || enrolled.count(mid) > 0 || price <= 0;
    }
    // Unlike viewers(), this includes the owner, who has to hear the room's messages too.
    std::vector<int64_t> audience() const {
        std::vector<int64_t> mids;
        for (const auto& [mid, seen] : present)
            mids.push_back(mid);
        return mids;
    }
};

// A control message waiting to go out once the lock is let go.
struct Outgoing {
    json message;
    // Fixed when the message is queued: someone who enters between the queueing and the sending is
    // not added.
    std::vector<int64_t> audience;
};

// Holds the rooms and carries out the steps on them. Rooms are added but never erased, so a Room
// pointer found under the lock stays good for the whole step, and the ids in order_ can be looked
// up with at() without a miss.
class Lives {
public:
    Lives(const std::map<std::string, json>& fixtures, DemoLivesOptions options)
        : fixtures_(fixtures), options_(std::move(options)) {
        // Later steps call the stream without a null check, so one is made when the caller gave
        // none. Whoever checks keys elsewhere has to pass in the object used there, as the keys
        // live inside it.
        if (!options_.stream)
            options_.stream = std::make_shared<DemoLiveStream>();
        auto it = fixtures.find(kLivesFixture);
        // Read once, so that the begins of all the fixture's lives are counted from the same
        // moment.
        const int64_t now = demoWallSeconds(options_.now);
        if (it != fixtures.end() && it->second.is_object() && it->second.contains("lives"))
            for (const auto& entry : it->second["lives"]) {
                // An entry without a positive id is skipped. That keeps 0, the value used for a
                // missing "lid", from ever naming a room.
                if (!entry.is_object() || demoInteger(entry, "lid", kDemoIds, 0) <= 0)
                    continue;
                Room room;
                room.id = demoInteger(entry, "lid", kDemoIds, 0);
                room.owner = demoInteger(entry, "uid", kDemoIds, 0);
                // The fixture gives the begin relative to the service's start: a begin_in of 3600
                // puts the live one hour after this start, whatever the day.
                room.begin = now + demoInteger(entry, "begin_in", kDemoStamps, 0);
                room.duration = demoInteger(entry, "duration", kDemoSeconds, 0);
                room.price = demoInteger(entry, "price", kDemoCents, 0);
                room.state = demoInteger(entry, "state", kDemoCodes, kLiveStatusNotLiving);
                room.show = demoInteger(entry, "stshow", kDemoCodes, 0);
                room.title = demoText(entry, "title").value_or(std::string());
                room.cover = demoText(entry, "avatar").value_or(std::string());
                room.brief = demoText(entry, "desc").value_or(std::string());
                if (auto playback = entry.find("playback"); playback != entry.end() && playback->is_array())
                    for (const auto& url : *playback)
                        if (url.is_string())
                            room.playback.push_back(url.get<std::string>());
                // The map sorts by id, so the fixture's own order is kept apart here; it settles
                // ties in the lists.
                order_.push_back(room.id);
                rooms_[room.id] = std::move(room);
            }
        // Comes last, because the saved enrolments and the rest are laid over rooms that must
        // already be there.
        load();
    }

    using Handler = DemoReply (Lives::*)(const json& body, int64_t mid, std::vector<Outgoing>& out);

    // The people in a live's room now, nothing for an id that is no live's.
    std::optional<std::vector<int64_t>> roomPeople(int64_t liveId) {
        // Called from outside run(), so it takes the lock itself. It drops no silent people; they
        // stay in the answer until a request about this live goes through roomOf.
        std::lock_guard lock(mutex_);
        auto found = rooms_.find(liveId);
        if (found == rooms_.end())
            return std::nullopt;
        return found->second.audience();
    }

    // Runs a step under the lock, then sends what it left to send.
    DemoReply run(Handler step, const json& body, int64_t mid) {
        // Mid 0 means nobody is signed in. Refused here once, so the steps can take mid as a real
        // account's id.
        if (mid == 0)
            return DemoReply::error(kRetAccount, "请先登录");
        std::vector<Outgoing> out;
        DemoReply reply;
        {
            std::lock_guard lock(mutex_);
            reply = (this->*step)(body, mid, out);
        }
        // Sent only after the lock is let go: a post that asks roomPeople would otherwise wait for
        // a mutex its own thread holds. Messages go out in the order queued, before the reply is
        // returned; without a post function they are dropped.
        if (options_.post)
            for (auto& message : out)
                options_.post(std::move(message.message), message.audience);
        return reply;
    }

    // ---- the live and its lists

    DemoReply info(const json& body, int64_t mid, std::vector<Outgoing>& out) {
        auto* room = roomOf(body, out);
        if (!room)
            return gone();
        // Only the first ids of the set, so the lowest ones, are shown here. With 35 enrolled the
        // reply lists 20, while "enrollcn" from infoOf still says 35.
        std::vector<int64_t> enrolled(room->enrolled.begin(), room->enrolled.end());
        if (enrolled.size() > static_cast<size_t>(kPageSize))
            enrolled.resize(kPageSize);
        std::vector<int64_t> livers;
        for (const auto& [who, seen] : room->present)
            if (who != room->owner)
                livers.push_back(who);
        // The same person may be the owner's guest twice over, enrolled and present; usersOf lists
        // each id once, so the parts are simply joined.
        std::vector<int64_t> people = {room->owner};
        people.insert(people.end(), enrolled.begin(), enrolled.end());
        people.insert(people.end(), livers.begin(), livers.end());
        return DemoReply::ok(
            {{"ent",
              {{"info", infoOf(*room, mid)},
               {"isnotify", room->reminded.count(mid) > 0},
               {"enrollers", enrolled},
               {"livers", livers}}},
             {"ext", {{"users", usersOf(people)}, {"whiteboard", room->whiteboard}, {"curriculumcn", 0}}}});
    }

    // Does not look at the price: whoever reaches this step is enrolled, so a charge has to be
    // made before it runs.
    DemoReply enrol(const json& body, int64_t mid, std::vector<Outgoing>& out) {
        auto* room = roomOf(body, out);
        if (!room)
            return gone();
        if (room->owner == mid)
            return DemoReply::error(kRetNotYours, "不能报名自己的直播");
        // Enrolling again changes nothing and gets the same answer, so the request can be repeated
        // without harm.
        room->enrolled.insert(mid);
        save(*room);
        return DemoReply::ok({{"ent", {{"share", false}, {"sharepic", ""}, {"sharerule", ""}}}});
    }

    DemoReply buyPlayback(const json& body, int64_t mid, std::vector<Outgoing>& out) {
        auto* room = roomOf(body, out);
        if (!room)
            return gone();
        if (room->playback.empty())
            return DemoReply::error(kRetLiveGone, "暂无回放");
        // The enrolment is the record of the purchase: playback() asks letsWatch, which reads this
        // set. A buyer therefore counts among the enrolled as well.
        room->enrolled.insert(mid);
        save(*room);
        return DemoReply::ok();
    }

    // Shared by remindOn and remindOff, which exist because the extra flag does not fit the
    // Handler signature. Both directions can be repeated: inserting a kept id or erasing a missing
    // one changes nothing.
    DemoReply remind(const json& body, int64_t mid, std::vector<Outgoing>& out, bool on) {
        auto* room = roomOf(body, out);
        if (!room)
            return gone();
        if (on)
            room->reminded.insert(mid);
        else
            room->reminded.erase(mid);
        save(*room);
        return DemoReply::ok();
    }
    DemoReply remindOn(const json& body, int64_t mid, std::vector<Outgoing>& out) {
        return remind(body, mid, out, true);
    }
    DemoReply remindOff(const json& body, int64_t mid, std::vector<Outgoing>& out) {
        return remind(body, mid, out, false);
    }

    // A list of lives a page at a time, in the order given.
    DemoReply pageOfLives(const json& body, int64_t mid, std::vector<int64_t> ids, std::optional<int64_t> total = {}) {
        // With 45 ids, offset 40 and limit 20, the page holds the five ids from index 40, the next
        // offset is 45 and "more" is false.
        const int64_t offset = std::max<int64_t>(0, demoInteger(body, "offset", kDemoCounts, 0));
        // A limit below 1 becomes 1, so that a page with ids left always moves forward; one above
        // 50 becomes 50.
        const int64_t limit = std::clamp<int64_t>(demoInteger(body, "limit", kDemoCounts, kPageSize), 1, kMaxPageSize);
        json items = json::array();
        std::vector<int64_t> owners;
        // The start is held to the list's size, so an offset past the end gives an empty page
        // rather than a read out of range.
        for (size_t i = static_cast<size_t>(std::min<int64_t>(offset, static_cast<int64_t>(ids.size())));
             i < ids.size() && static_cast<int64_t>(items.size()) < limit; ++i) {
            const Room& room = rooms_.at(ids[i]);
            items.push_back(infoOf(room, mid));
            owners.push_back(room.owner);
        }
        const int64_t next = offset + static_cast<int64_t>(items.size());
        json ent = {{"items", items}, {"offset", next}, {"more", next < static_cast<int64_t>(ids.size())}};
        // Only a caller that passes a total gets a "count" in its reply.
        if (total)
            ent["count"] = *total;
        return DemoReply::ok({{"ent", ent}, {"ext", {{"users", usersOf(owners)}}}});
    }

    // The lives that pass the test, ordered by the key (then the fixture's order).
    template <class Keep, class Key> std::vector<int64_t> select(Keep keep, Key key) const {
        // Walks order_ rather than the map, so that the stable sort below leaves lives with equal
        // keys in that order. The result is a copy of ids, worked out afresh for each request.
        std::vector<int64_t> ids;
        for (int64_t id : order_)
            if (keep(rooms_.at(id)))
                ids.push_back(id);
        // It has to be the stable sort: a plain one could swap lives with equal keys between two
        // requests, and a page could then repeat or miss one.
        std::stable_sort(ids.begin(), ids.end(),
                         [&](int64_t a, int64_t b) { return key(rooms_.at(a)) < key(rooms_.at(b)); });
        return ids;
    }

    DemoReply recommended(const json& body, int64_t mid, std::vector<Outgoing>&) {
        // What is on now, then what starts soonest.
        auto ids = select([](const Room& r) { return !r.over(); },
                          [](const Room& r) {
                              // Pairs compare by the first part and false sorts before true, so a
                              // live on the air with begin 500 comes before a waiting one with
                              // begin 100; within each group the earlier begin wins.
                              return std::pair{r.state != kLiveStatusLiving, r.begin};
                          });
        return pageOfLives(body, mid, ids, static_cast<int64_t>(ids.size()));
    }
    DemoReply hot(const json& body, int64_t mid, std::vector<Outgoing>&) {
        return pageOfLives(body, mid,
                           select([](const Room& r) { return !r.over(); },
                                  [](const Room& r) {
                                      // The size is negated to put the largest first: 30 enrolled
                                      // give -30, which sorts before -5. The cast comes first
                                      // because an unsigned size cannot go below zero.
                                      return std::pair{r.state != 1, -static_cast<int64_t>(r.enrolled.size())};
                                  }));
    }
    DemoReply newest(const json& body, int64_t mid, std::vector<Outgoing>&) {
        // Negated, so the latest begin comes first, even one that is still to come.
        return pageOfLives(body, mid,
                           select([](const Room& r) { return !r.over(); }, [](const Room& r) { return -r.begin; }));
    }
    DemoReply enrolledLives(const json& body, int64_t mid, std::vector<Outgoing>&) {
        // There is no test for over() here, so a viewer's ended lives stay in the list.
        return pageOfLives(
            body, mid,
            select([mid](const Room& r) { return r.enrolled.count(mid) > 0; }, [](const Room& r) { return -r.begin; }));
    }
    DemoReply ownersLives(const json& body, int64_t mid, std::vector<Outgoing>&) {
        // This list keeps the owner's ended lives and puts the latest first; nearest() leaves them
        // out and runs the other way.
        const int64_t owner = demoInteger(body, "owner", kDemoIds, 0);
        return pageOfLives(
            body, mid,
            select([owner](const Room& r) { return r.owner == owner; }, [](const Room& r) { return -r.begin; }));
    }
    DemoReply hotPlaybacks(const json& body, int64_t mid, std::vector<Outgoing>&) {
        // What counts is that there is a playback address, not that the live is over.
        return pageOfLives(body, mid,
                           select([](const Room& r) { return !r.playback.empty(); },
                                  [](const Room& r) { return -static_cast<int64_t>(r.enrolled.size()); }));
    }
    DemoReply newPlaybacks(const json& body, int64_t mid, std::vector<Outgoing>&) {
        return pageOfLives(
            body, mid,
            select([](const Room& r) { return !r.playback.empty(); }, [](const Room& r) { return -r.begin; }));
    }
    // A teacher's lives still to come or on now, the nearest first.
    DemoReply nearest(const json& body, int64_t mid, std::vector<Outgoing>&) {
        // Sorted by begin alone: a live already on stands first only because it began earlier, not
        // because of its state.
        const int64_t owner = demoInteger(body, "owner", kDemoIds, 0);
        return pageOfLives(body, mid,
                           select([owner](const Room& r) { return r.owner == owner && !r.over(); },
                                  [](const Room& r) { return r.begin; }));
    }

    // People of a live a page at a time: {"uid"} items and the people beside them.
    DemoReply pageOfPeople(const json& body, const std::vector<int64_t>& mids) {
        // Pages by the same arithmetic as pageOfLives: 45 people at offset 40 give five items and
        // no more to come.
        const int64_t offset = std::max<int64_t>(0, demoInteger(body, "offset", kDemoCounts, 0));
        const int64_t limit = std::clamp<int64_t>(demoInteger(body, "limit", kDemoCounts, kPageSize), 1, kMaxPageSize);
        json items = json::array();
        std::vector<int64_t> shown;
        for (size_t i = static_cast<size_t>(std::min<int64_t>(offset, static_cast<int64_t>(mids.size())));
             i < mids.size() && static_cast<int64_t>(shown.size()) < limit; ++i) {
            items.push_back({{"uid", mids[i]}});
            shown.push_back(mids[i]);
        }
        // Counted from the ids shown, not from the users beside them: usersOf leaves out ids it
        // finds no person for, and the next page would otherwise start too early.
        const int64_t next = offset + static_cast<int64_t>(shown.size());
        return DemoReply::ok(
            {{"ent", {{"items", items}, {"offset", next}, {"more", next < static_cast<int64_t>(mids.size())}}},
             {"ext", {{"users", usersOf(shown)}}}});
    }
    DemoReply enrollers(const json& body, int64_t, std::vector<Outgoing>& out) {
        auto* room = roomOf(body, out);
        if (!room)
            return gone();
        // The set gives ascending ids, so a newcomer with a low id shifts the pages after it by
        // one.
        return pageOfPeople(body, std::vector<int64_t>(room->enrolled.begin(), room->enrolled.end()));
    }
    DemoReply livers(const json& body, int64_t, std::vector<Outgoing>& out) {
        auto* room = roomOf(body, out);
        if (!room)
            return gone();
        std::vector<int64_t> mids;
        for (const auto& [who, seen] : room->present)
            if (who != room->owner)
                mids.push_back(who);
        return pageOfPeople(body, mids);
    }

    // ---- lives announced here: rooms like the fixture's, listed and entered alike

    // Each refusal names what is wrong, so the form's toast tells the teacher what to change.
    static std::optional<DemoReply> titleAndBriefRefusal(const std::string& title, const std::string& brief) {
        // The first check that fails gives the answer, and no value means both texts pass. The
        // brief may be empty, the title may not.
        if (blankText(title))
            return DemoReply::error(kRetBadRequest, "请添加标题");
        if (title.size() > kMaxTitleBytes)
            return DemoReply::error(kRetBadRequest, "标题太长");
        if (brief.size() > kMaxBriefBytes)
            return DemoReply::error(kRetBadRequest, "简介太长");
        return std::nullopt;
    }

    DemoReply create(const json& body, int64_t mid, std::vector<Outgoing>&) {
        const std::string title = demoText(body, "title").value_or(std::string());
        const std::string brief = demoText(body, "desc").value_or(std::string());
        const std::string cover = demoText(body, "avatar").value_or(std::string());
        // A missing number becomes 0. For the begin and the duration that is refused below; for
        // the price it means a free live.
        const int64_t begin = demoInteger(body, "beginst", kDemoStamps, 0);
        const int64_t duration = demoInteger(body, "duration", kDemoSeconds, 0);
        const int64_t price = demoInteger(body, "price", kDemoCents, 0);
        if (auto refusal = titleAndBriefRefusal(title, brief))
            return *refusal;
        if (begin <= 0 || duration <= 0 || price < 0)
            return DemoReply::error(kRetBadRequest, "直播信息不完整");
        if (cover.empty() || cover.size() > kMaxCoverBytes)
            return DemoReply::error(kRetBadRequest, "请添加封面");
        // Checked before an id is drawn, like every other refusal here, so a refused request uses
        // up no id.
        if (createdCount_ >= kMaxCreatedLives)
            return DemoReply::error(kRetBadRequest, "直播太多了");
        Room room;
        // The state is left at its default, not living: announcing a live does not put it on the
        // air, start() does.
        room.id = nextCreatedId_++;
        room.owner = mid;
        room.begin = begin;
        room.duration = duration;
        room.price = price;
        room.title = title;
        room.brief = brief;
        room.cover = cover;
        room.created = true;
        // Copied out because the room is moved away on the next line; from then on the live is
        // reached through the map.
        const int64_t id = room.id;
        addCreated(std::move(room));
        save(rooms_.at(id));
        return DemoReply::ok({{"ent", {{"info", infoOf(rooms_.at(id), mid)}}}, {"ext", {{"users", usersOf({mid})}}}});
    }

    DemoReply updateDetails(const json& body, int64_t mid, std::vector<Outgoing>& out) {
        const std::string title = demoText(body, "title").value_or(std::string());
        const std::string brief = demoText(body, "desc").value_or(std::string());
        const std::string cover = demoText(body, "avatar").value_or(std::string());
        // Needs no room, so it is settled before the live is looked up: bad texts get their own
        // answer even when the live is not the caller's.
        if (auto refusal = titleAndBriefRefusal(title, brief))
            return *refusal;
        // An empty cover is allowed here, unlike in create(): it leaves the old one in place. The
        // begin, the duration and the price are not read at all, so an edit cannot change them.
        if (cover.size() > kMaxCoverBytes)
            return DemoReply::error(kRetBadRequest, "封面地址太长");
        auto* room = ownRoom(body, mid, out);
        // Only the owner edits, and only the lives announced here.
        if (!room || !room->created)
            return DemoReply::error(kRetBadRequest, "不能编辑这个直播");
        room->title = title;
        room->brief = brief;
        if (!cover.empty())
            room->cover = cover;
        save(*room);
        // The content is empty: the room learns that something changed, not what.
        out.push_back(control(*room, kLiveMessageChanged, json::object()));
        return DemoReply::ok({{"ent", {{"info", infoOf(*room, mid)}}}, {"ext", {{"users", usersOf({mid})}}}});
    }

    // ---- the room: the anchor

    DemoReply anchorEnter(const json& body, int64_t mid, std::vector<Outgoing>& out) {
        auto* room = ownRoom(body, mid, out);
        if (!room)
            return notYours(body);
        if (room->over())
            return DemoReply::error(kRetLiveOver, "直播已结束");
        // No count goes out for the owner's arrival, because viewers() leaves the owner out and
        // the number stays the same.
        room->present[mid] = now();
        // Building the channel can change the stream's keys: after a broadcast went on the air,
        // this entry is given a new publish key. Entering therefore comes before start(), which
        // marks the key that is current at that moment.
        return DemoReply::ok({{"ent", {{"info", infoOf(*room, mid)}, {"channel", anchorChannel(*room)}}}});
    }

    DemoReply start(const json& body, int64_t mid, std::vector<Outgoing>& out) {
        auto* room = ownRoom(body, mid, out);
        if (!room)
            return notYours(body);
        if (room->over())
            return DemoReply::error(kRetLiveOver, "直播已结束");
        room->present[mid] = now();
        // Done on a repeated start as well: an anchor who left and entered again publishes with a
        // new key, and that one has to be marked for stop() to retire it.
        options_.stream->startBroadcast(room->id);
        // Only the change to living is announced, so a second start sends the room nothing.
        if (room->state != kLiveStatusLiving) {
            room->state = kLiveStatusLiving;
            // Each in the room hears it with a play address of their own.
            for (int64_t who : room->audience()) {
                // Someone present who may not watch still hears of the start, but with empty
                // content and so without an address.
                Outgoing started =
                    control(*room, kLiveMessageStarted,
                            room->letsWatch(who) ? json{{"channel", viewerChannel(*room, who)}} : json::object());
                // Replaces the whole-room audience that control() filled in: the content carries
                // one viewer's own key, and the others must not get it.
                started.audience = {who};
                out.push_back(std::move(started));
            }
        }
        return DemoReply::ok();
    }

    DemoReply stop(const json& body, int64_t mid, std::vector<Outgoing>& out) {
        auto* room = ownRoom(body, mid, out);
        if (!room)
            return notYours(body);
        // The live goes back to not living, not to over, so it can be started again. A stop while
        // nothing is on the air sends no message, yet it still reaches the key's end below.
        if (room->state == kLiveStatusLiving) {
            room->state = kLiveStatusNotLiving;
            out.push_back(control(*room, kLiveMessageStopped, json::object()));
        }
        // The broadcast's key publishes no more: the next one is handed a new key.
        options_.stream->endBroadcast(room->id);
        return DemoReply::ok(
            {{"ent", {{"enrollcn", static_cast<int64_t>(room->enrolled.size())}, {"rewardcn", 0}, {"income", 0}}}});
    }

    DemoReply anchorBeat(const json& body, int64_t mid, std::vector<Outgoing>& out) {
        auto* room = ownRoom(body, mid, out);
        if (!room)
            return notYours(body);
        // Refreshes the owner's time, or puts the owner back in the room if roomOf has just
        // dropped them for silence.
        room->present[mid] = now();
        return DemoReply::ok();
    }

    DemoReply setAssistant(const json& body, int64_t mid, std::vector<Outgoing>& out) {
        auto* room = ownRoom(body, mid, out);
        if (!room)
            return notYours(body);
        const int64_t user = demoInteger(body, "opuid", kDemoIds, 0);
        const auto action = demoFlag(body, "action");
        // The flag may be missing, which is told apart from false and refused; the owner cannot be
        // made an assistant of their own live.
        if (user <= 0 || user == room->owner || !action)
            return DemoReply::error(kRetBadRequest, "请求格式错误");
        // Erased first in both cases, so naming an assistant twice leaves one entry and not two.
        std::erase(room->assistants, user);
        if (*action)
            room->assistants.push_back(user);
        save(*room);
        out.push_back(control(*room, kLiveMessageChanged, json::object()));
        return DemoReply::ok();
    }

    DemoReply whiteboard(const json& body, int64_t mid, std::vector<Outgoing>& out) {
        auto* room = ownRoom(body, mid, out);
        if (!room)
            return notYours(body);
        // A request without "url" clears the whiteboard. One with an empty "url" does not: it
        // fails the address test below and is refused.
        if (!body.contains("url")) {
            room->whiteboard.clear();
        } else {
            const std::string text = demoText(body, "url").value_or("");
            // Every viewer's phone fetches it: a web picture, nothing else.
            if (text.size() > kMaxUrlBytes || !(text.rfind("https://", 0) == 0 || text.rfind("http://", 0) == 0))
                return DemoReply::error(kRetBadRequest, "图片地址不正确");
            room->whiteboard = text;
        }
        save(*room);
        out.push_back(control(*room, kLiveMessageChanged, json::object()));
        return DemoReply::ok();
    }

    // The owner, or an assistant, removes someone else (an assistant removes no other assistant).
    DemoReply kick(const json& body, int64_t mid, std::vector<Outgoing>& out) {
        auto* room = roomOf(body, out);
        if (!room)
            return gone();
        const int64_t user = demoInteger(body, "opuid", kDemoIds, 0);
        const bool owner = room->owner == mid;
        if (!owner && !room->assists(mid))
            return DemoReply::error(kRetNotYours, "没有权限");
        // Nobody removes themselves or the owner. With assistants A and B, A may remove a viewer
        // but not B, while the owner may remove either.
        if (user <= 0 || user == mid || user == room->owner || (!owner && room->assists(user)))
            return DemoReply::error(kRetBadRequest, "请求格式错误");
        // The removal is saved with the room and no step takes it back, so it also holds after a
        // restart.
        room->removed.insert(user);
        // Both steps are needed: without this the address handed out before would go on playing,
        // and without the record above the next entry would be given a new one.
        options_.stream->revokePlay(room->id, user);
        save(*room);
        // The removed user hears of it too, then is out of the room.
        out.push_back(control(*room, kLiveMessageRemoved, {{"opuid", user}}, std::vector<int64_t>{user}));
        // The erase tells whether the user was there at all; only then has the count changed. It
        // comes after the removal message is queued, and the count is addressed to those who
        // remain.
        if (room->present.erase(user))
            out.push_back(countMessage(*room));
        return DemoReply::ok();
    }

    // ---- the room: a viewer

    DemoReply enter(const json& body, int64_t mid, std::vector<Outgoing>& out) {
        auto* room = roomOf(body, out);
        if (!room)
            return gone();
        // The refusals run from the particular to the general: a removed viewer hears of the
        // removal, even when the live is over or was never paid for.
        if (room->removed.count(mid))
            return DemoReply::error(kRetRemoved, "你已被移出该直播间");
        if (room->over())
            return DemoReply::error(kRetLiveOver, "直播已结束");
        if (!room->letsWatch(mid))
            return DemoReply::error(kRetMustEnrol, "请先报名");
        // emplace adds only someone who is not there yet, and its second value tells so. The line
        // after it refreshes the time of those who already were.
        const bool arrived = room->present.emplace(mid, now()).second;
        room->present[mid] = now();
        // Entering again while still counted sends no message, so a reload does not stir the room.
        if (arrived)
            out.push_back(countMessage(*room));
        return DemoReply::ok(
            {{"ent", {{"tip", 0}, {"info", infoOf(*room, mid)}, {"channel", viewerChannel(*room, mid)}}},
             {"ext", {{"isfollowed", false}}}});
    }

    DemoReply viewerBeat(const json& body, int64_t mid, std::vector<Outgoing>& out) {
        auto* room = roomOf(body, out);
        if (!room)
            return gone();
        if (room->removed.count(mid))
            return DemoReply::error(kRetRemoved, "你已被移出该直播间");
        // A beat is no way in: who may not watch is neither handed the play address nor counted in the room.
        if (!room->letsWatch(mid))
            return DemoReply::error(kRetMustEnrol, "请先报名");
        // A viewer silent for too long has just been dropped by roomOf; this beat counts as a new
        // arrival and the room is told the number again.
        const bool arrived = room->present.emplace(mid, now()).second;
        room->present[mid] = now();
        if (arrived)
            out.push_back(countMessage(*room));
        // The state and the address come with each beat, so a viewer who missed the start message
        // catches up at the next one.
        return DemoReply::ok({{"ent", {{"state", room->state}, {"channel", viewerChannel(*room, mid)}}}});
    }

    DemoReply leave(const json& body, int64_t mid, std::vector<Outgoing>& out) {
        auto* room = roomOf(body, out);
        if (!room)
            return gone();
        // The erase stands first so that it runs for the owner too; the owner's going changes no
        // count and is not announced. Leaving does not stop the broadcast.
        if (room->present.erase(mid) && mid != room->owner)
            out.push_back(countMessage(*room));
        return DemoReply::ok();
    }

    // The pay sheet shown and a report: noted, nothing more.
    DemoReply noted(const json& body, int64_t, std::vector<Outgoing>& out) {
        return roomOf(body, out) ? DemoReply::ok() : gone();
    }

    DemoReply playback(const json& body, int64_t mid, std::vector<Outgoing>& out) {
        auto* room = roomOf(body, out);
        if (!room)
            return gone();
        if (room->playback.empty())
            return DemoReply::error(kRetLiveGone, "暂无回放");
        // A paid live's playback is for those who bought it (the purchase enrols them).
        if (!room->letsWatch(mid))
            return DemoReply::error(kRetMustEnrol, "请先购买回放");
        // Each address is wrapped in an object of its own, in the order the fixture gives them.
        json playinfo = json::array();
        for (const auto& url : room->playback)
            playinfo.push_back({{"url", url}});
        return DemoReply::ok({{"ent", {{"playinfo", playinfo}}}, {"ext", {{"isfollowed", false}}}});
    }

private:
    // A live announced here goes first in the lists where it ties with others.
    void addCreated(Room room) {
        // Keeps the next id above every id seen: after loading 90001 and 90007 the next live gets
        // 90008, and the gap is not filled.
        nextCreatedId_ = std::max(nextCreatedId_, room.id + 1);
        ++createdCount_;
        // Each one goes to the very front, so of two created lives the one added later comes first
        // in a tie.
        order_.insert(order_.begin(), room.id);
        rooms_[room.id] = std::move(room);
    }

    // Steady time, so that setting the system clock neither empties a room nor keeps silent people
    // in it.
    double now() const { return demoSteadySeconds(options_.clock); }

    static DemoReply gone() { return DemoReply::error(kRetLiveGone, "直播不存在"); }
    // ownRoom gives null both for an unknown live and for someone else's; the id is looked up once
    // more to pick the right refusal.
    DemoReply notYours(const json& body) const {
        return rooms_.count(demoInteger(body, "lid", kDemoIds, 0)) ? DemoReply::error(kRetNotYours, "这不是你的直播")
                                                                   : gone();
    }

    // The live the request names, its silent people dropped first (and the room told of the new count).
    Room* roomOf(const json& body, std::vector<Outgoing>& out) {
        // Ids in the map are above zero, so a request without "lid" looks for 0 and finds nothing.
        auto it = rooms_.find(demoInteger(body, "lid", kDemoIds, 0));
        if (it == rooms_.end())
            return nullptr;
        Room& room = it->second;
        // Someone last heard from exactly at the cutoff still stays; only earlier times are
        // dropped. This runs when a request names the live, as no timer does it.
        const double cutoff = now() - kLiveRoomSilenceSeconds;
        const size_t before = room.present.size();
        std::erase_if(room.present, [cutoff](const auto& entry) { return entry.second < cutoff; });
        // One message covers everybody dropped together. An emptied room has nobody left to tell.
        if (room.present.size() != before && !room.present.empty())
            out.push_back(countMessage(room));
        return &room;
    }
    // Silent people are dropped even when the caller turns out not to be the owner. Null stands
    // for both refusals, which notYours tells apart.
    Room* ownRoom(const json& body, int64_t mid, std::vector<Outgoing>& out) {
        auto* room = roomOf(body, out);
        return room && room->owner == mid ? room : nullptr;
    }

    Outgoing control(const Room& room, int64_t type, const json& content, std::vector<int64_t> besides = {}) const {
        auto audience = room.audience();
        // People to be told although they are not in the room; someone who is there already is not
        // added twice, and so gets the message once.
        for (int64_t mid : besides)
            if (std::find(audience.begin(), audience.end(), mid) == audience.end())
                audience.push_back(mid);
        // The content goes in as JSON text inside a string, so the receiver parses it a second
        // time. The "dialogid" carries the live's id.
        json message = {{"ctype", 21},
                        {"mtype", type},
                        {"uid", 0},
                        {"peerid", 0},
                        {"dialogid", room.id},
                        {"localid", 0},
                        {"content", content.dump()},
                        {"at", json::array()}};
        return {std::move(message), std::move(audience)};
    }
    Outgoing countMessage(const Room& room) const {
        // Reads the room as it stands at the call, so callers change present first and ask for the
        // message afterwards.
        return control(room, kLiveMessageCount, {{"livecn", room.viewers()}});
    }

    // The anchor's channel as she enters: the publish address with the broadcast's key, and her own play address.
    json anchorChannel(const Room& room) const {
        // The method is const, but the call may retire the old publish key in the stream object,
        // so it belongs to an entry and must not be used just to look.
        return {{"data", json{{"live_push", options_.stream->publishUrlForEntry(room.id)},
                              {"live_pull", options_.stream->playUrl(room.id, room.owner)}}
                             .dump()}};
    }
    // A viewer's channel carries that viewer's play address only: the publish key would let anyone publish in the
    // anchor's place.
    json viewerChannel(const Room& room, int64_t viewer) const {
        return {{"data", json{{"live_pull", options_.stream->playUrl(room.id, viewer)}}.dump()}};
    }

    // Only "isenroll" depends on the viewer; the rest is the same for everybody. The playback
    // shows as a yes or no, and its addresses are left to playback(), which checks who may watch.
    json infoOf(const Room& room, int64_t viewer) const {
        return {{"lid", room.id},
                {"uid", room.owner},
                {"beginst", room.begin},
                {"duration", room.duration},
                {"price", room.price},
                {"state", room.state},
                {"stshow", room.show},
                {"enrollcn", static_cast<int64_t>(room.enrolled.size())},
                {"buyplaycn", 0},
                {"thridbuyplaycn", 0},
                {"livecn", room.viewers()},
                {"title", room.title},
                {"avatar", room.cover},
                {"desc", room.brief},
                {"isenroll", room.enrolled.count(viewer) > 0},
                {"isplayback", !room.playback.empty()},
                {"replycn", 0},
                {"assistant", room.assistants}};
    }

    // The people of the ids, each once: the roster's teachers, else the accounts.
    json usersOf(const std::vector<int64_t>& mids) const {
        json users = json::array();
        std::set<int64_t> seen;
        // Points into the fixtures and copies nothing; it stays null when there is no roster, and
        // the accounts are then the only source.
        const json* roster = nullptr;
        if (auto it = fixtures_.find(kRosterFixture); it != fixtures_.end() && it->second.contains("teachers"))
            roster = &it->second["teachers"];
        for (int64_t mid : mids) {
            // The insert fails for an id met before, so the first place an id appears decides its
            // position in the list.
            if (mid <= 0 || !seen.insert(mid).second)
                continue;
            std::optional<json> person;
            if (roster && roster->is_array())
                for (const auto& teacher : *roster)
                    if (teacher.is_object() && teacher.contains("user_info") &&
                        demoInteger(teacher["user_info"], "id", kDemoIds, 0) == mid)
                        person = teacher["user_info"];
            // An unknown id or a guest's account gives no person, so the list can be shorter than
            // the ids asked for.
            if (!person && options_.accounts)
                if (auto account = options_.accounts->account(mid); account && !account->guest)
                    person = demoPerson(*account);
            if (person)
                users.push_back(std::move(*person));
        }
        return users;
    }

    // Reads the state in two passes: the created lives are made into rooms first, so that the
    // second pass finds them beside the fixture's and gives them their enrolments too.
    void load() {
        auto kept = area_.load();
        if (!kept)
            return;
        const json& state = *kept;
        // Anything but a positive whole number is passed over, and a missing or misshapen list
        // gives an empty set, so one bad value does not cost the whole record.
        auto ids = [](const json& entry, const char* key) {
            std::set<int64_t> out;
            if (auto it = entry.find(key); it != entry.end() && it->is_array())
                for (const auto& id : *it)
                    if (id.is_number_integer() && id.get<int64_t>() > 0)
                        out.insert(id.get<int64_t>());
            return out;
        };
        if (auto created = state.find("created"); created != state.end() && created->is_array())
            for (const auto& entry : *created) {
                Room room;
                room.id = demoInteger(entry, "lid", kDemoIds, 0);
                room.owner = demoInteger(entry, "uid", kDemoIds, 0);
                room.begin = demoInteger(entry, "beginst", kDemoStamps, 0);
                room.duration = demoInteger(entry, "duration", kDemoSeconds, 0);
                room.price = demoInteger(entry, "price", kDemoCents, 0);
                room.title = demoText(entry, "title").value_or(std::string());
                room.brief = demoText(entry, "desc").value_or(std::string());
                room.cover = demoText(entry, "avatar").value_or(std::string());
                room.created = true;
                // An entry is left out when its id lies below the created range, when it has no
                // owner, or when a room already has that id; the room that was there first stays.
                if (room.id >= kFirstCreatedLiveId && room.owner > 0 && !rooms_.count(room.id))
                    addCreated(std::move(room));
            }
        for (auto& [id, room] : rooms_) {
            // Records are kept under the id as text, such as "90001", which is the key save()
            // writes. A live without a record keeps its empty sets.
            auto entry = state.find(std::to_string(id));
            if (entry == state.end() || !entry->is_object())
                continue;
            room.enrolled = ids(*entry, "enrolled");
            room.reminded = ids(*entry, "reminded");
            room.removed = ids(*entry, "removed");
            // Passes through a set, so after a restart the assistants stand in ascending order of
            // id, not in the order they were named.
            const auto assistants = ids(*entry, "assistants");
            room.assistants.assign(assistants.begin(), assistants.end());
            room.whiteboard = demoText(*entry, "whiteboard").value_or(std::string());
        }
    }

    // The room's own record, and its announcement for a live created here.
    void save(const Room& room) const {
        // Gathers the record and the announcement and writes them in one call. The names used here
        // are the ones load() reads, so a new field has to be added in both places. The caller
        // holds the lock.
        auto changes = area_.changes();
        changes.set(std::to_string(room.id), {{"enrolled", room.enrolled},
                                              {"reminded", room.reminded},
                                              {"removed", room.removed},
                                              {"assistants", room.assistants},
                                              {"whiteboard", room.whiteboard}});
        // The fixture's lives need no such entry: they are read from the fixture at each start.
        if (room.created)
            changes.put("created", json{{"lid", room.id},
                                        {"uid", room.owner},
                                        {"beginst", room.begin},
                                        {"duration", room.duration},
                                        {"price", room.price},
                                        {"title", room.title},
                                        {"desc", room.brief},
                                        {"avatar", room.cover}});
        area_.write(changes);
    }

    // A reference, not a copy: the caller's map has to outlive the handlers, because usersOf reads
    // the roster from it on each request.
    const std::map<std::string, json>& fixtures_;
    DemoLivesOptions options_;
    // Has to stay below options_: members are set up in the order they are declared, and this one
    // reads the state file's path from there.
    DemoAreaState area_{options_.stateFile, {{{"created", DemoAreaLayout::byNumber("lid")}}, {}}};
    // Guards the rooms and everything below. Only run() and roomPeople() take it; the steps and
    // helpers expect it held, and locking it again inside them would hang.
    std::mutex mutex_;
    std::map<int64_t, Room> rooms_;
    std::vector<int64_t> order_;
    int64_t nextCreatedId_ = kFirstCreatedLiveId;
    size_t createdCount_ = 0;
};

} // namespace demo_lives

// Each route is bound to a step on one shared Lives, and a handler already there under the same
// path is replaced. A wrapper around one of these routes therefore has to be installed after this
// call.
DemoLiveRoomPeople installLiveHandlers(std::map<std::string, DemoHandler>& handlers,
                                       const std::map<std::string, json>& fixtures, DemoLivesOptions options) {
    using demo_lives::Lives;
    // Shared by every handler and by the function returned below, so it lives until the last of
    // them is gone.
    auto lives = std::make_shared<Lives>(fixtures, std::move(options));
    const std::vector<std::pair<const char*, Lives::Handler>> routes = {
        {"ugc/livecast/get/info", &Lives::info},
        {"ugc/livecast/create", &Lives::create},
        {"ugc/livecast/updatedetails", &Lives::updateDetails},
        {"ugc/livecast/enroll", &Lives::enrol},
        {"ugc/livecast/pay/playback", &Lives::buyPlayback},
        {"ugc/livecast/setnotify", &Lives::remindOn},
        {"ugc/livecast/cancelnotify", &Lives::remindOff},
        {"ugc/livecast/get/recomm", &Lives::recommended},
        {"ugc/livecast/get/hot/list", &Lives::hot},
        {"ugc/livecast/get/new/list", &Lives::newest},
        {"ugc/livecast/get/enrolllist", &Lives::enrolledLives},
        {"ugc/livecast/get/list", &Lives::ownersLives},
        {"ugc/livecast/playback/hot/list", &Lives::hotPlaybacks},
        {"ugc/livecast/playback/new/list", &Lives::newPlaybacks},
        {"ugc/livecast/get/near/list", &Lives::nearest},
        {"ugc/livecast/get/enrollers", &Lives::enrollers},
        {"ugc/livecast/get/livers", &Lives::livers},
        {"ugc/livecast/anchor/enter", &Lives::anchorEnter},
        {"ugc/livecast/start", &Lives::start},
        {"ugc/livecast/stop", &Lives::stop},
        {"ugc/livecast/heartanchor", &Lives::anchorBeat},
        {"ugc/livecast/setassistant", &Lives::setAssistant},
        {"ugc/livecast/whiteboard/set", &Lives::whiteboard},
        {"ugc/livecast/kick", &Lives::kick},
        {"ugc/livecast/enter", &Lives::enter},
        {"ugc/livecast/heartuser", &Lives::viewerBeat},
        {"ugc/livecast/exit", &Lives::leave},
        {"ugc/livecast/popfee", &Lives::noted},
        {"ugc/livecast/report", &Lives::noted},
        {"ugc/livecast/playback", &Lives::playback},
    };
    // The path and the method pointer are copied, so nothing refers to the local table once this
    // function has returned.
    for (const auto& [path, step] : routes)
        handlers[path] = [lives, step = step](const json& body, int64_t mid) { return lives->run(step, body, mid); };
    // Gives the people in a room to code outside the handlers; it must not be called from within a
    // step, which already holds the lock.
    return [lives](int64_t liveId) { return lives->roomPeople(liveId); };
}

} // namespace demo
