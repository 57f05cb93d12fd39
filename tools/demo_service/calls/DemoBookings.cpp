/*
 * Answers the "reserve/..." requests of the demo service: listing a teacher's week of lesson
 * slots, opening and closing them, booking and cancelling. Slots are never stored; they are
 * computed from fixed Beijing times and overlaid with two maps, the bookings and the teachers'
 * open or closed choices. A handler checks the sign-in, then a Bookings method validates the body,
 * works on the maps under one mutex, and writes its changes to the state file before the lock
 * goes. Notices to the teacher follow only after the lock is released.
 */
#include "DemoBookings.h"
#include "DemoAreaState.h"
#include "DemoClock.h"
#include "DemoJson.h"

#include "platform/Files.h"
#include "platform/Json.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace demo {

using nlohmann::json;

// Names of their own: the demo service's sources share unity batches.
namespace demo_bookings {

constexpr char kRosterFixture[] = "recommend/demo_teachers";
// Refuses both a slot that is closed or outside the published week and one that somebody already
// holds; only the message differs.
constexpr int kRetSlotTaken = 4;
// Only "reserve/tryunsubscribe" replies with this; the client repeats the request on
// "reserve/unsubscribe" to cancel anyway.
constexpr int kRetNeedsConsent = 3;
// Also the reply when the caller has no part in the booking, or when the lesson has begun.
constexpr int kRetNotBooked = 5;
constexpr int64_t kDay = 86400;
// The teachers keep Beijing hours.
constexpr int64_t kBeijingOffset = 8 * 3600;
// Slot starts in minutes of the Beijing day; the last one is closed until its teacher opens it.
constexpr int64_t kSlotMinutes[] = {9 * 60,  9 * 60 + 30,  10 * 60, 15 * 60,
                                    19 * 60, 19 * 60 + 30, 20 * 60, 20 * 60 + 30};
// With eight slot times a day this makes 56 slots for each teacher.
constexpr int64_t kDaysPublished = 7;
// Cancelling closer than this to the start asks for consent first.
constexpr int64_t kConsentWindow = 6 * 3600;
constexpr size_t kMaxReasonBytes = 1000;
// Counts the opened and closed lists together: 300 opened and 201 closed stamps are refused.
constexpr size_t kMaxEditStamps = 500;
// Bookings that began longer ago are forgotten.
constexpr int64_t kKeptDays = 30;

// The start of the Beijing day that holds the time.
int64_t beijingDayStart(int64_t time) {
    const int64_t local = time + kBeijingOffset;
    // Integer division rounds towards zero, so times before the local epoch need the shift to
    // round down: a local time of -1 gives (-1 - 86400 + 1) / 86400 = -1, the day before, where
    // plain division would give 0.
    const int64_t day = local >= 0 ? local / kDay : (local - kDay + 1) / kDay;
    return day * kDay - kBeijingOffset;
}

// The division to minutes drops odd seconds, so the remainder is tested as well: 09:30:00 in
// Beijing is minute 570 and matches, while 09:30:15 gives the same minute but is refused.
bool isGridTime(int64_t stamp) {
    const int64_t minute = (stamp - beijingDayStart(stamp)) / 60;
    return (stamp - beijingDayStart(stamp)) % 60 == 0 &&
           std::find(std::begin(kSlotMinutes), std::end(kSlotMinutes), minute) != std::end(kSlotMinutes);
}

bool openByDefault(int64_t stamp) {
    // Compares with whatever stands last in kSlotMinutes, now 20:30 or minute 1230. Appending a
    // later time there would open 20:30 by default and close the new one.
    return (stamp - beijingDayStart(stamp)) / 60 != kSlotMinutes[std::size(kSlotMinutes) - 1];
}

struct Booking {
    // The id of whoever booked. slot() reports a free slot as 0, so a stored booking must have a
    // positive id.
    int64_t occupy = 0;
    std::string reason;
};

using SlotKey = std::pair<int64_t, int64_t>; // teacher, stamp

// A slot's record key in the state: its teacher and its stamp.
std::optional<std::string> slotRecordKey(const json& record) {
    // The object test comes first because value() throws on anything else. A missing field reads
    // as null, which fails the integer test just as a wrong type does.
    if (!record.is_object() || !record.value("owner", json()).is_number_integer() ||
        !record.value("stamp", json()).is_number_integer())
        return std::nullopt;
    // Must give the same text as BookingState::keyText, since records are put under this key and
    // erased by that one: teacher 7 at stamp 1000 is "7:1000" in both.
    return std::to_string(record["owner"].get<int64_t>()) + ":" + std::to_string(record["stamp"].get<int64_t>());
}

struct BookingState {
    // Guards both maps and the area. isOpen() and save() do not lock it themselves, so their
    // callers must hold it; the mutex is not recursive.
    std::mutex mutex;
    std::map<SlotKey, Booking> bookings;
    // A teacher's own choice for a slot, where it differs from the default.
    std::map<SlotKey, bool> open;
    DemoAreaState area{{}, {}};

    static std::string keyText(const SlotKey& key) {
        return std::to_string(key.first) + ":" + std::to_string(key.second);
    }

    // A stored choice wins in either direction; without one the time of day decides. The slot need
    // not exist in any map.
    bool isOpen(const SlotKey& key) const {
        auto it = open.find(key);
        return it != open.end() ? it->second : openByDefault(key.second);
    }

    void load(const std::filesystem::path& file) {
        // Both lists are keyed by teacher and stamp, so a later put for the same slot addresses
        // the same record.
        area = DemoAreaState(file, {{{"bookings", slotRecordKey}, {"open", slotRecordKey}}, {}});
        auto state = area.load();
        // Without kept state both maps stay empty, which means no bookings and the default opening
        // for everyone.
        if (!state)
            return;
        if (auto list = state->find("bookings"); list != state->end() && list->is_array())
            for (const auto& b : *list)
                if (b.is_object() && demoInteger(b, "owner", kDemoIds, 0) > 0 &&
                    demoInteger(b, "occupy", kDemoIds, 0) > 0)
                    bookings[{demoInteger(b, "owner", kDemoIds, 0), demoInteger(b, "stamp", kDemoStamps, 0)}] = {
                        demoInteger(b, "occupy", kDemoIds, 0),
                        b.value("reason", json("")).is_string() ? b.value("reason", "") : ""};
        if (auto list = state->find("open"); list != state->end() && list->is_array())
            for (const auto& o : *list)
                if (o.is_object() && o.contains("open") && o["open"].is_boolean())
                    open[{demoInteger(o, "owner", kDemoIds, 0), demoInteger(o, "stamp", kDemoStamps, 0)}] =
                        o["open"].get<bool>();
    }

    static json bookingJson(const SlotKey& key, const Booking& b) {
        return {{"owner", key.first}, {"stamp", key.second}, {"occupy", b.occupy}, {"reason", b.reason}};
    }
    static json choiceJson(const SlotKey& key, bool isOpen) {
        return {{"owner", key.first}, {"stamp", key.second}, {"open", isOpen}};
    }

    // Keeps the request's changes with the forgetting of what is past, in one transaction.
    void save(int64_t now, DemoAreaState::Changes& changes) {
        // Drops from the map and from the file together, so a forgotten booking does not come back
        // at the next load. The limit is 30 * 86400 = 2592000 seconds after the slot's start.
        std::erase_if(bookings, [&](const auto& entry) {
            const bool old = entry.first.second < now - kKeptDays * kDay;
            if (old)
                changes.erase("bookings", keyText(entry.first));
            return old;
        });
        // Choices go one day after their slot, much sooner than bookings, because the tables show
        // only days to come, while past bookings can still be listed.
        std::erase_if(open, [&](const auto& entry) {
            const bool old = entry.first.second < now - kDay;
            if (old)
                changes.erase("open", keyText(entry.first));
            return old;
        });
        area.write(changes);
    }
};

// One instance is shared by all the handlers. Public methods that touch the state take its mutex
// themselves, except slot(), which reads the maps and relies on its caller's lock.
class Bookings {
public:
    Bookings(const std::map<std::string, json>& fixtures, DemoBookingsOptions options)
        : fixtures_(fixtures), options_(std::move(options)) {
        // Runs without the lock, as no handler can reach the object before it is constructed.
        state_.load(options_.stateFile);
    }

    int64_t now() const { return demoWallSeconds(options_.now); }

    // ---- people

    const json* rosterPerson(int64_t id) const {
        auto roster = fixtures_.find(kRosterFixture);
        if (roster == fixtures_.end() || !roster->second.contains("teachers") || !roster->second["teachers"].is_array())
            return nullptr;
        for (const auto& teacher : roster->second["teachers"]) {
            auto user = teacher.find("user_info");
            if (user != teacher.end() && user->is_object() && demoInteger(*user, "id", kDemoIds, 0) == id)
                return &*user;
        }
        return nullptr;
    }

    std::optional<DemoAccount> accountOf(int64_t id) const {
        // Without an account store nobody has an account: roster teachers can still be listed, but
        // subscribe() refuses every student.
        return options_.accounts && id > 0 ? options_.accounts->account(id) : std::nullopt;
    }

    bool isTeacher(int64_t id) const {
        // rosterPerson() reads an entry without a usable id as 0, so an absent owner, also 0,
        // could match it if it were not stopped here.
        if (id <= 0)
            return false;
        if (rosterPerson(id))
            return true;
        auto account = accountOf(id);
        return account && !account->guest && account->cate == 2;
    }

    std::optional<json> person(int64_t id) const {
        // The roster comes first, so an id found in both places is shown in its roster form.
        if (const json* roster = rosterPerson(id))
            return *roster;
        auto a = accountOf(id);
        if (!a)
            return std::nullopt;
        return demoPerson(*a);
    }

    json usersOf(const std::set<int64_t>& ids) const {
        // Ids that belong to nobody known are left out, so the list may be shorter than the set.
        // The set gives each person once, by ascending id.
        json users = json::array();
        for (int64_t id : ids)
            if (auto user = person(id))
                users.push_back(*user);
        return users;
    }

    // ---- the grid

    // The teacher's slots from the first day for that many days, earliest first.
    std::vector<int64_t> grid(int64_t firstDay, int64_t days) const {
        // firstDay must be the start of a Beijing day. Days are added as a flat 86400 seconds,
        // which fits the fixed offset used throughout.
        std::vector<int64_t> stamps;
        for (int64_t d = 0; d < days; ++d)
            for (int64_t minute : kSlotMinutes)
                stamps.push_back(firstDay + d * kDay + minute * 60);
        return stamps;
    }

    // The published week: the seven days from tomorrow, so a new booking is never within the consent window.
    static int64_t firstPublishedDay(int64_t at) { return beijingDayStart(at) + kDay; }

    // A slot a student may book now: on the grid, in the published week.
    bool isBookable(int64_t stamp, int64_t at) const {
        // Asked at 14:00 on a Monday, this is Tuesday 00:00, and the week ends before the next
        // Tuesday 00:00, so its last slot is Monday 20:30. Even at 23:59 the nearest slot, 09:00,
        // is nine hours away, beyond the six-hour consent window.
        const int64_t first = firstPublishedDay(at);
        return isGridTime(stamp) && stamp > at && stamp >= first && stamp < first + kDaysPublished * kDay;
    }

    json slot(int64_t teacher, int64_t stamp) const {
        auto b = state_.bookings.find({teacher, stamp});
        return {{"uid", teacher},
                {"occupy", b == state_.bookings.end() ? 0 : b->second.occupy},
                {"stamp", stamp},
                {"open", state_.isOpen({teacher, stamp})}};
    }

    // ---- paths

    DemoReply published(const json& body) {
        const int64_t teacher = demoInteger(body, "owner", kDemoIds, 0);
        if (!isTeacher(teacher))
            return DemoReply::error(kRetBadRequest, "请求格式错误");
        const int64_t at = now();
        json items = json::array();
        // Starts with the teacher, so the reply carries their details even when no slot is listed.
        std::set<int64_t> people = {teacher};
        {
            std::lock_guard lock(state_.mutex);
            for (int64_t stamp : grid(firstPublishedDay(at), kDaysPublished)) {
                auto item = slot(teacher, stamp);
                const int64_t occupy = item["occupy"].get<int64_t>();
                // A closed slot is hidden only while it is free. Closing does not cancel a
                // booking, so a booked slot stays listed.
                if (!item["open"].get<bool>() && occupy == 0)
                    continue;
                if (occupy > 0)
                    people.insert(occupy);
                items.push_back(std::move(item));
            }
        }
        return DemoReply::ok({{"ent", {{"items", items}}},
                              {"ext",
                               {{"users", usersOf(people)},
                                {"imnotify", "Hello! I'd like to book a lesson with you. When are you free?"}}}});
    }

    DemoReply table(int64_t mid) {
        if (!isTeacher(mid))
            return DemoReply::error(kRetAccount, "只有老师可以设置时间表");
        json items = json::array();
        std::lock_guard lock(state_.mutex);
        // Unlike published(), this keeps closed free slots, since the teacher needs to see them to
        // open them.
        for (int64_t stamp : grid(firstPublishedDay(now()), kDaysPublished))
            items.push_back(slot(mid, stamp));
        return DemoReply::ok({{"ent", {{"items", items}}}});
    }

    DemoReply editTable(const json& body, int64_t mid) {
        if (!isTeacher(mid))
            return DemoReply::error(kRetAccount, "只有老师可以设置时间表");
        auto opened = body.find("opened");
        auto closed = body.find("closed");
        if (opened == body.end() || closed == body.end() || !opened->is_array() || !closed->is_array() ||
            opened->size() + closed->size() > kMaxEditStamps)
            return DemoReply::error(kRetBadRequest, "请求格式错误");
        // Every stamp is checked before anything changes, so one bad value refuses the whole
        // request and leaves the table as it was.
        for (const auto* list : {&*opened, &*closed})
            for (const auto& stamp : *list)
                if (!demoInteger(stamp, kDemoStamps))
                    return DemoReply::error(kRetBadRequest, "请求格式错误");
        std::lock_guard lock(state_.mutex);
        std::set<SlotKey> chosen;
        // Closed first: a stamp in both ends up open, as the client reads it.
        for (const auto* list : {&*closed, &*opened})
            for (const auto& item : *list)
                if (const int64_t stamp = *demoInteger(item, kDemoStamps); isGridTime(stamp)) {
                    // The comparison is of addresses: it is true on the pass over the opened list.
                    // A choice is stored even when it equals the default, and stamps off the grid
                    // are skipped without an error.
                    state_.open[{mid, stamp}] = list == &*opened;
                    chosen.insert({mid, stamp});
                }
        auto changes = state_.area.changes();
        // Written from the map after both passes, so a stamp in both lists is put once, with its
        // final value.
        for (const auto& key : chosen)
            changes.put("open", BookingState::choiceJson(key, state_.open[key]));
        state_.save(now(), changes);
        return DemoReply::ok();
    }

    DemoReply subscribe(const json& body, int64_t mid) {
        const int64_t teacher = demoInteger(body, "owner", kDemoIds, 0);
        const int64_t stamp = demoInteger(body, "stamp", kDemoStamps, 0);
        // An unreadable owner becomes 0 and fails as no teacher. Teachers cannot book themselves,
        // though they may book one another.
        if (!isTeacher(teacher) || teacher == mid)
            return DemoReply::error(kRetBadRequest, "请求格式错误");
        if (auto student = accountOf(mid); !student || student->guest)
            return DemoReply::error(kRetAccount, "请先登录");
        const int64_t at = now();
        {
            // The check and the insertion share one lock; releasing it between them would let the
            // slot be closed after it was found open.
            std::lock_guard lock(state_.mutex);
            if (!isBookable(stamp, at) || !state_.isOpen({teacher, stamp}))
                return DemoReply::error(kRetSlotTaken, "该时间不可预约");
            // try_emplace leaves an existing booking untouched, so the second of two requests for
            // a slot gets added == false, even when both come from the same student.
            auto [it, added] = state_.bookings.try_emplace({teacher, stamp}, Booking{mid, ""});
            if (!added)
                return DemoReply::error(kRetSlotTaken, "该时间已被预约");
            auto changes = state_.area.changes();
            changes.put("bookings", BookingState::bookingJson(it->first, it->second));
            state_.save(at, changes);
        }
        announce(teacher, stamp, mid, "subscribe");
        return DemoReply::ok();
    }

    DemoReply unsubscribe(const json& body, int64_t mid, bool askFirst) {
        const int64_t teacher = demoInteger(body, "owner", kDemoIds, 0);
        const int64_t stamp = demoInteger(body, "stamp", kDemoStamps, 0);
        // The request names the student it believes holds the slot. If that booking was cancelled
        // and another student took the slot meanwhile, the stale request does not match and the
        // new booking stands.
        const int64_t occupy = demoInteger(body, "occupy", kDemoIds, 0);
        const auto reason = demoText(body, "reason", kMaxReasonBytes);
        if (!reason || reason->empty())
            return DemoReply::error(kRetBadRequest, "请填写取消原因");
        const int64_t at = now();
        {
            std::lock_guard lock(state_.mutex);
            auto it = state_.bookings.find({teacher, stamp});
            // Only the student who booked and the teacher of the slot may cancel it.
            if (it == state_.bookings.end() || it->second.occupy != occupy || (mid != occupy && mid != teacher))
                return DemoReply::error(kRetNotBooked, "该预约不存在");
            if (stamp <= at)
                return DemoReply::error(kRetNotBooked, "课程已开始，不能取消");
            // Exactly six hours ahead is still enough: 21600 seconds cancels at once, 21599 asks
            // first. With enough time left, the asking path therefore cancels without a second
            // request.
            if (askFirst && stamp - at < kConsentWindow)
                return DemoReply::error(kRetNeedsConsent, "距离上课不足6小时，确定要取消预约吗？");
            // Ends the iterator's life, so the record's key below is built from the request's
            // teacher and stamp.
            state_.bookings.erase(it);
            auto changes = state_.area.changes();
            changes.erase("bookings", BookingState::keyText({teacher, stamp}));
            state_.save(at, changes);
        }
        announce(teacher, stamp, occupy, "unsubscribe");
        return DemoReply::ok();
    }

    // The bookings matching, earliest first, with their people.
    DemoReply bookingsWhere(const std::function<bool(const SlotKey&, const Booking&)>& matches, size_t limit) {
        json items = json::array();
        std::set<int64_t> people;
        // Held while matches runs, so a filter must not call back into a method that locks. The
        // handlers pass plain comparisons.
        std::lock_guard lock(state_.mutex);
        std::vector<std::pair<SlotKey, Booking>> found;
        for (const auto& [key, b] : state_.bookings)
            if (matches(key, b))
                found.emplace_back(key, b);
        // The map is ordered by teacher first, so times must be sorted here. Bookings at the same
        // time keep their order by teacher id.
        std::stable_sort(found.begin(), found.end(),
                         [](const auto& a, const auto& b) { return a.first.second < b.first.second; });
        for (const auto& [key, b] : found) {
            // Cut only after sorting, so the earliest remain: with (7, 200) and (9, 100) and a
            // limit of 1, the reply holds teacher 9's slot. People of bookings cut off are not
            // added.
            if (items.size() >= limit)
                break;
            items.push_back(slot(key.first, key.second));
            people.insert(key.first);
            people.insert(b.occupy);
        }
        return DemoReply::ok({{"ent", {{"items", items}}}, {"ext", {{"users", usersOf(people)}}}});
    }

private:
    void announce(int64_t teacher, int64_t stamp, int64_t occupy, const char* action) const {
        if (!options_.announce)
            return;
        options_.announce(teacher,
                          {{"type", kReserveNoticeType},
                           {"mid", teacher},
                           {"data", {{"owner", teacher}, {"stamp", stamp}, {"occupy", occupy}, {"action", action}}}});
    }

    // A reference, not a copy: the map passed at installation must outlive every handler, because
    // they keep this object alive.
    const std::map<std::string, json>& fixtures_;
    DemoBookingsOptions options_;
    BookingState state_;
};

} // namespace demo_bookings

void installBookingHandlers(std::map<std::string, DemoHandler>& handlers, const std::map<std::string, json>& fixtures,
                            DemoBookingsOptions options) {
    auto bookings = std::make_shared<demo_bookings::Bookings>(fixtures, std::move(options));
    // Account id 0 means nobody is signed in. run is called before this returns, so the handlers'
    // inner lambdas can capture their arguments by reference.
    auto signedIn = [](int64_t mid, const std::function<DemoReply()>& run) {
        return mid == 0 ? DemoReply::error(kRetAccount, "请先登录") : run();
    };
    handlers["reserve/pub/v2"] = [bookings](const json& body, int64_t) { return bookings->published(body); };
    handlers["reserve/table"] = [bookings, signedIn](const json&, int64_t mid) {
        return signedIn(mid, [&] { return bookings->table(mid); });
    };
    handlers["reserve/table/edit"] = [bookings, signedIn](const json& body, int64_t mid) {
        return signedIn(mid, [&] { return bookings->editTable(body, mid); });
    };
    handlers["reserve/subscribe"] = [bookings, signedIn](const json& body, int64_t mid) {
        return signedIn(mid, [&] { return bookings->subscribe(body, mid); });
    };
    handlers["reserve/tryunsubscribe"] = [bookings, signedIn](const json& body, int64_t mid) {
        return signedIn(mid, [&] { return bookings->unsubscribe(body, mid, true); });
    };
    handlers["reserve/unsubscribe"] = [bookings, signedIn](const json& body, int64_t mid) {
        return signedIn(mid, [&] { return bookings->unsubscribe(body, mid, false); });
    };
    handlers["reserve/my"] = [bookings, signedIn](const json&, int64_t mid) {
        return signedIn(mid, [&] {
            // SIZE_MAX means no limit, so past lessons appear too, as long as save() has not yet
            // dropped them.
            return bookings->bookingsWhere([mid](const auto&, const auto& b) { return b.occupy == mid; }, SIZE_MAX);
        });
    };
    // A teacher asks for their own bookings only.
    auto own = [](const json& body, int64_t mid) { return demoInteger(body, "owner", kDemoIds, 0) == mid; };
    handlers["reserve/detail"] = [bookings, signedIn, own](const json& body, int64_t mid) {
        return signedIn(mid, [&] {
            // An absent owner reads as 0, which cannot equal mid here because signedIn has already
            // turned 0 away.
            if (!own(body, mid))
                return DemoReply::error(kRetBadRequest, "请求格式错误");
            return bookings->bookingsWhere([mid](const auto& key, const auto&) { return key.first == mid; }, SIZE_MAX);
        });
    };
    handlers["reserve/detail/near"] = [bookings, signedIn, own](const json& body, int64_t mid) {
        return signedIn(mid, [&] {
            if (!own(body, mid))
                return DemoReply::error(kRetBadRequest, "请求格式错误");
            const int64_t at = bookings->now();
            // The fallback is 1, so a request without a limit gets just the next booking; one
            // starting this very second still counts.
            const int64_t limit = demoInteger(body, "limit", {1, 20}, 1);
            return bookings->bookingsWhere(
                [mid, at](const auto& key, const auto&) { return key.first == mid && key.second >= at; },
                static_cast<size_t>(limit));
        });
    };
}

} // namespace demo
