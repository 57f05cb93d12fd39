#include "DemoCalls.h"
#include "DemoAreaState.h"
#include "DemoCallVideo.h"
#include "DemoClock.h"
#include "DemoJson.h"
#include "DemoRequestSource.h"

#include "platform/Files.h"
#include "platform/Md5.h"
#include "platform/rtc/JanusRooms.h"

#include <openssl/crypto.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <limits>
#include <mutex>
#include <regex>
#include <set>
#include <utility>
#include <vector>

namespace demo {

using nlohmann::json;

// Names of their own: the demo service's sources share unity batches.
namespace demo_calls {

constexpr char kRosterFixture[] = "recommend/demo_teachers";
constexpr char kTeacherProfileFixture[] = "profile/teacher/me";
constexpr int kRetRefused = 3;
constexpr int kRetBalanceTooLow = 4;
constexpr int64_t kFirstRoomId = 880001;
constexpr int64_t kFirstOrderId = 990001;
// Room states as "rtc/roomstate" tells them: 3 is the answer the caller waits for.
constexpr int64_t kStateCalling = 1;
constexpr int64_t kStateRinging = 2;
constexpr int64_t kStateAnswered = 3;
constexpr int64_t kStateClosed = 4;
// A room nobody answers, or an answered one nobody reports on, ends by itself after these many seconds, so a
// phone that went away does not leave its peer busy for good.
constexpr double kRingLimit = 90;
constexpr double kSilenceLimit = 180;
// How long a client tries to reconnect before it ends the call, in seconds.
constexpr double kReconnectLimit = 30;
// Closed rooms kept for their orders, the most recent; callees remembered per caller.
constexpr size_t kClosedRoomsKept = 1000;
constexpr size_t kRecentCalleesKept = 20;
// Texts a room keeps from its people are cut to this many bytes; addresses longer than this are refused.
constexpr size_t kMaxMessageBytes = 256;
constexpr size_t kMaxUrlBytes = 2048;
constexpr size_t kMaxLogBytes = 1024 * 1024;
constexpr size_t kMaxLogsKept = 200;

const json& fixture(const std::map<std::string, json>& fixtures, const char* name) {
    static const json empty = json::object();
    auto it = fixtures.find(name);
    return it != fixtures.end() && it->second.is_object() ? it->second : empty;
}

// The front of a text cut at a character boundary.
std::string cut(const std::string& text, size_t bytes) {
    if (text.size() <= bytes)
        return text;
    size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

DemoReply refused(std::string message) {
    return DemoReply::error(kRetRefused, std::move(message));
}

DemoReply badRequest() {
    return DemoReply::error(kRetBadRequest, "请求格式错误");
}

struct Room {
    int64_t id = 0;
    std::string key;
    int64_t caller = 0;
    int64_t callee = 0;
    int64_t callType = 1;
    // A course call's purchase, as the service keeps it.
    std::optional<json> purchase;
    std::string sdkType;
    std::string sdkVer;
    int64_t state = kStateCalling;
    bool callerVideo = false;
    bool calleeVideo = false;
    // Whether the callee's client can send video.
    bool calleeSendsVideo = true;
    bool callerOnWifi = false;
    double opened = 0;
    double answered = 0;
    double closed = 0;
    double lastHeard = 0;
    // When each side was last heard: one side's ticks must not keep a room alive whose other side is gone.
    std::map<int64_t, double> heard;
    std::set<int64_t> joined;
    int64_t lastTick = -1;
    // The longest call time either side reported, in seconds.
    int64_t reportedElapse = 0;
    // The longest time one side showed it was not talking since the answer (reconnecting), in whole seconds: told
    // by its tick on the return from a reconnection and by a close report after breaks. It is not charged.
    int64_t deadAir = 0;
    // Each side's last tick number, and its returns from a reconnection: a tick that repeats the number.
    std::map<int64_t, int64_t> sideTicks;
    std::map<int64_t, int64_t> sideReturns;
    // The most talking time each side reported: a side's talking time never falls.
    std::map<int64_t, int64_t> sideElapse;
    // Each side's close report, as it came.
    std::map<int64_t, json> closeReports;
    std::optional<std::string> whiteboard;
    bool closeAtNextTick = false;
    // The order, made once at the close.
    bool settled = false;
    int64_t orderId = 0;
    int64_t duration = 0;
    int64_t cents = 0;
    int64_t student = 0;
    int64_t teacher = 0;

    bool has(int64_t mid) const { return mid != 0 && (mid == caller || mid == callee); }
    int64_t other(int64_t mid) const { return mid == caller ? callee : caller; }
    bool open() const { return state != kStateClosed; }

    json roomJson(bool withKey) const {
        json room = {{"id", id}, {"caller", caller}, {"callee", callee}};
        if (withKey)
            room["key"] = key;
        return room;
    }
    json sdkJson() const { return {{"stype", sdkType}, {"ver", sdkVer}}; }

    // The whole room as the state file keeps it.
    json stateJson() const {
        json heardBy = json::object();
        for (const auto& [mid, at] : heard)
            heardBy[std::to_string(mid)] = at;
        json reports = json::object();
        for (const auto& [mid, report] : closeReports)
            reports[std::to_string(mid)] = report;
        json kept = {{"id", id},
                     {"key", key},
                     {"caller", caller},
                     {"callee", callee},
                     {"calltype", callType},
                     {"sdk_type", sdkType},
                     {"sdk_ver", sdkVer},
                     {"state", state},
                     {"caller_video", callerVideo},
                     {"callee_video", calleeVideo},
                     {"callee_sends_video", calleeSendsVideo},
                     {"caller_wifi", callerOnWifi},
                     {"opened", opened},
                     {"answered", answered},
                     {"closed", closed},
                     {"last_heard", lastHeard},
                     {"heard", heardBy},
                     {"joined", joined},
                     {"last_tick", lastTick},
                     {"reported_elapse", reportedElapse},
                     {"dead_air", deadAir},
                     {"close_reports", reports},
                     {"settled", settled},
                     {"order_id", orderId},
                     {"duration", duration},
                     {"cents", cents},
                     {"student", student},
                     {"teacher", teacher}};
        if (purchase)
            kept["purchase"] = *purchase;
        if (whiteboard)
            kept["whiteboard"] = *whiteboard;
        return kept;
    }

    static std::optional<Room> fromState(const json& state) {
        if (!state.is_object() || demoInteger(state, "id", kDemoWholeNumbers, 0) <= 0 || !demoText(state, "key"))
            return std::nullopt;
        auto real = [&](const char* name) {
            auto it = state.find(name);
            return it != state.end() && it->is_number() ? it->get<double>() : 0.0;
        };
        auto ids = [](const json& object, auto&& take) {
            if (object.is_object())
                for (const auto& [mid, value] : object.items())
                    if (auto number = std::strtoll(mid.c_str(), nullptr, 10); number > 0)
                        take(number, value);
        };
        Room room;
        room.id = demoInteger(state, "id", kDemoWholeNumbers, 0);
        room.key = *demoText(state, "key");
        room.caller = demoInteger(state, "caller", kDemoWholeNumbers, 0);
        room.callee = demoInteger(state, "callee", kDemoWholeNumbers, 0);
        room.callType = demoInteger(state, "calltype", kDemoWholeNumbers, 1);
        room.sdkType = demoText(state, "sdk_type").value_or("");
        room.sdkVer = demoText(state, "sdk_ver").value_or("");
        room.state =
            std::clamp(demoInteger(state, "state", kDemoWholeNumbers, kStateClosed), kStateCalling, kStateClosed);
        room.callerVideo = demoFlag(state, "caller_video").value_or(false);
        room.calleeVideo = demoFlag(state, "callee_video").value_or(false);
        room.calleeSendsVideo = demoFlag(state, "callee_sends_video").value_or(false);
        room.callerOnWifi = demoFlag(state, "caller_wifi").value_or(false);
        room.opened = real("opened");
        room.answered = real("answered");
        room.closed = real("closed");
        room.lastHeard = real("last_heard");
        ids(state.value("heard", json::object()), [&](int64_t mid, const json& at) {
            if (at.is_number())
                room.heard[mid] = at.get<double>();
        });
        if (auto joined = state.find("joined"); joined != state.end() && joined->is_array())
            for (const auto& mid : *joined)
                if (mid.is_number_integer())
                    room.joined.insert(mid.get<int64_t>());
        room.lastTick = demoInteger(state, "last_tick", kDemoWholeNumbers, -1);
        room.reportedElapse = demoInteger(state, "reported_elapse", kDemoWholeNumbers, 0);
        room.deadAir = demoInteger(state, "dead_air", kDemoWholeNumbers, 0);
        ids(state.value("close_reports", json::object()),
            [&](int64_t mid, const json& report) { room.closeReports[mid] = report; });
        room.settled = demoFlag(state, "settled").value_or(false);
        room.orderId = demoInteger(state, "order_id", kDemoWholeNumbers, 0);
        room.duration = demoInteger(state, "duration", kDemoWholeNumbers, 0);
        room.cents = demoInteger(state, "cents", kDemoWholeNumbers, 0);
        room.student = demoInteger(state, "student", kDemoWholeNumbers, 0);
        room.teacher = demoInteger(state, "teacher", kDemoWholeNumbers, 0);
        if (auto purchase = state.find("purchase"); purchase != state.end() && purchase->is_object())
            room.purchase = *purchase;
        room.whiteboard = demoText(state, "whiteboard");
        return room;
    }
};

// What the media server holds of a call: its room and each member's video room.
struct MediaRoom {
    int64_t id = 0;
    std::string key;
    std::vector<int64_t> members;
};

MediaRoom mediaRoomOf(const Room& room) {
    return {room.id, room.key, {room.caller, room.callee}};
}

struct Notice {
    int64_t to = 0;
    json notice;
};

class Calls : public DemoCalls {
public:
    Calls(const std::map<std::string, json>& fixtures, DemoCallsOptions options)
        : fixtures_(fixtures), options_(std::move(options)), video_(options_.roomMaker),
          stateFile_(options_.stateFile, {{{"rooms", DemoAreaLayout::byNumber("id")}}, {}}) {
        load();
    }

    // ---- DemoCalls

    bool closeAtNextTick(int64_t roomId) override {
        std::lock_guard lock(mutex_);
        auto it = rooms_.find(roomId);
        if (it == rooms_.end())
            return false;
        it->second.closeAtNextTick = true;
        return true;
    }

    json describe() const override {
        std::lock_guard lock(mutex_);
        json rooms = json::array();
        for (const auto& [id, room] : rooms_)
            rooms.push_back({{"id", id},
                             {"caller", room.caller},
                             {"callee", room.callee},
                             {"calltype", room.callType},
                             {"state", room.state},
                             {"duration", room.duration},
                             {"order_id", room.orderId},
                             {"payment", static_cast<double>(room.cents) / 100.0}});
        return {{"rooms", rooms}};
    }

    // ---- the paths

    DemoReply userStatus(const json& body, int64_t mid) {
        if (mid == 0)
            return DemoReply::error(kRetAccount, "请先登录");
        std::lock_guard lock(mutex_);
        expireLocked();
        return DemoReply::ok({{"status", statusLocked(demoInteger(body, "user_id", kDemoWholeNumbers, 0))}});
    }

    DemoReply clientSupport(const json& body, int64_t mid) {
        if (mid == 0)
            return DemoReply::error(kRetAccount, "请先登录");
        auto engine = chosenEngine(body);
        std::lock_guard lock(mutex_);
        sendsVideo_[mid] = engine && demoFlag(*engine, "video").value_or(false);
        return DemoReply::ok();
    }

    // The purchase a course call spends (the service's own, not the copy the caller sent: bought time or a free
    // trial, the caller's own, with this teacher and time left), or the balance a student's other call needs.
    std::optional<DemoReply> paymentRefusal(const json& body, const DemoAccount& caller, Room& room) {
        if (room.callType == 3) {
            auto purchase = options_.ledger
                                ? options_.ledger->purchase(demoInteger(body, "bussid", kDemoWholeNumbers, 0))
                                : std::nullopt;
            if (!purchase || demoInteger(*purchase, "buyer", kDemoWholeNumbers, 0) != room.caller ||
                demoInteger(*purchase, "uid", kDemoWholeNumbers, 0) != room.callee ||
                (demoInteger(*purchase, "stype", kDemoWholeNumbers, 0) != 0 &&
                 demoInteger(*purchase, "stype", kDemoWholeNumbers, 0) != 1) ||
                demoInteger(*purchase, "finflag", kDemoWholeNumbers, 0) != 0 ||
                demoInteger(*purchase, "left", kDemoWholeNumbers, 0) <= 0)
                return refused("该课程不能用于通话");
            room.purchase = std::move(purchase);
        } else if (caller.cate == 1 && options_.ledger &&
                   options_.ledger->balance(room.caller) < centsPerMinute(room.callee)) {
            return DemoReply::error(kRetBalanceTooLow, "您的余额不足，请充值");
        }
        return std::nullopt;
    }

    // Gives the room its id and key and opens it, here and on the media server; the caller's own open room with the
    // same callee is replaced (its id in replaced). A refusal when either side is in another call or away.
    std::optional<DemoReply> openRoom(Room& room, int64_t& replaced) {
        const int64_t mid = room.caller;
        const int64_t callee = room.callee;
        {
            std::lock_guard lock(mutex_);
            expireLocked();
            const int64_t status = statusLocked(callee);
            const Room* busy = openRoomOf(callee);
            // The same caller calling again replaces its own room; anyone else finds the callee busy.
            if (busy && busy->caller == mid && busy->callee == callee)
                replaced = busy->id;
            else if (status == 2)
                return refused("对方正在通话，请稍后再试");
            else if (status == 3)
                return refused("对方不在线，请稍后再试");
            if (const Room* own = openRoomOf(mid); own && own->id != replaced)
                return refused("您正在通话中");
            if (options_.roomIds) {
                const auto id = options_.roomIds(nextRoomId_);
                if (!id)
                    return refused("通话服务暂不可用，请稍后再试");
                room.id = *id;
                nextRoomId_ = std::max(nextRoomId_, *id + 1);
            } else {
                room.id = nextRoomId_++;
            }
            room.key = randomHex(16);
            room.opened = room.lastHeard = now();
            auto sends = sendsVideo_.find(callee);
            room.calleeSendsVideo = sends == sendsVideo_.end() || sends->second;
            rooms_[room.id] = room;
            saveLocked();
            auto& recent = recentCallees_[mid];
            std::erase(recent, callee);
            recent.push_front(callee);
            if (recent.size() > kRecentCalleesKept)
                recent.pop_back();
        }
        if (options_.roomMaker) {
            if (auto why = options_.roomMaker->createRoom(room.id, room.key, {room.caller, room.callee})) {
                spdlog::warn("demo calls: room {} could not be opened on the media server: {}", room.id, *why);
                std::lock_guard lock(mutex_);
                rooms_.erase(room.id);
                saveLocked();
                return refused("通话服务暂不可用，请稍后再试");
            }
        }
        return std::nullopt;
    }

    DemoReply call(const json& body, int64_t mid) {
        auto caller = options_.accounts ? options_.accounts->account(mid) : std::nullopt;
        if (!caller || caller->guest)
            return DemoReply::error(kRetAccount, "请先登录");
        // The key proves the caller knows the account's password hash: a token alone does not start a call.
        const auto key = demoText(body, "key").value_or("");
        const std::string expected =
            platform::md5HexOfJoined({caller->passwordHash, options_.callKeySalt, std::to_string(mid)});
        if (key.size() != expected.size() || CRYPTO_memcmp(key.data(), expected.data(), key.size()) != 0)
            return refused("呼叫验证失败，请重新登录");
        const int64_t callee = demoInteger(body, "callee", kDemoWholeNumbers, 0);
        const int64_t callType = demoInteger(body, "calltype", kDemoWholeNumbers, 0);
        if (callee <= 0 || callee == mid || (callType != 1 && callType != 3 && callType != 4))
            return badRequest();
        if (!person(callee))
            return refused("对方不存在");
        auto engine = chosenEngine(body);
        if (!engine)
            return refused("不支持的通话版本，请升级");

        Room room;
        room.caller = mid;
        room.callee = callee;
        room.callType = callType;
        room.sdkType = demoText(*engine, "stype").value_or("");
        room.sdkVer = cut(demoText(*engine, "ver").value_or(""), 32);
        room.callerVideo = demoFlag(body, "openvideo").value_or(false);
        room.callerOnWifi = demoFlag(body, "wifi").value_or(false);
        if (auto refusal = paymentRefusal(body, *caller, room))
            return *refusal;
        int64_t replaced = 0;
        if (auto refusal = openRoom(room, replaced))
            return *refusal;
        json data = {{"caller", personForm(mid)},
                     {"calltype", callType},
                     {"peer_video", demoFlag(*engine, "video").value_or(false)},
                     {"openvideo", room.callerVideo},
                     {"wifi", room.callerOnWifi},
                     {"room", room.roomJson(true)},
                     {"sdk", room.sdkJson()}};
        if (room.purchase)
            data["payload"] = *room.purchase;
        std::vector<Notice> notices;
        notices.push_back({callee,
                           {{"type", kCallNoticeIncoming},
                            {"mid", callee},
                            {"ios_xpns_notify", true},
                            {"aps", {{"alert", {{"body", caller->name + "邀请你通话"}}}}},
                            {"data", data}}});
        send(notices);
        spdlog::info("demo calls: room {} from {} to {}{}", room.id, mid, callee,
                     replaced ? " replacing room " + std::to_string(replaced) : std::string());
        return DemoReply::ok(
            {{"room", room.roomJson(true)}, {"sdk", room.sdkJson()}, {"peer_video", room.calleeSendsVideo}});
    }

    DemoReply ringAck(const json& body, int64_t mid) {
        return inRoom(body, mid, Side::Callee, true, [&](Room& room, std::vector<Notice>&) {
            if (room.state == kStateCalling)
                room.state = kStateRinging;
            return DemoReply::ok();
        });
    }

    DemoReply answer(const json& body, int64_t mid) {
        return inRoom(body, mid, Side::Callee, true, [&](Room& room, std::vector<Notice>& notices) {
            if (room.state == kStateAnswered)
                return DemoReply::ok();
            room.state = kStateAnswered;
            room.answered = now();
            room.calleeVideo = demoFlag(body, "openvideo").value_or(false);
            notices.push_back(notice(room, room.caller, kCallNoticeAnswered, {{"openvideo", room.calleeVideo}}));
            if (room.joined.count(room.callee))
                notices.push_back(notice(room, room.caller, kCallNoticePeerJoined));
            return DemoReply::ok();
        });
    }

    DemoReply roomState(const json& body, int64_t mid) {
        return inRoom(body, mid, Side::Either, false, [&](Room& room, std::vector<Notice>&) {
            return DemoReply::ok({{"info", {{"state", room.state}, {"openvideo", room.calleeVideo}}}});
        });
    }

    DemoReply peerIn(const json& body, int64_t mid) {
        return inRoom(body, mid, Side::Either, true, [&](Room& room, std::vector<Notice>& notices) {
            if (room.state != kStateAnswered) {
                // The callee joins the media room as it answers, so its join can overtake its own answer: kept,
                // and told to the caller with the answer.
                if (mid != room.callee)
                    return refused("对方尚未接听");
                room.joined.insert(mid);
                return DemoReply::ok();
            }
            if (room.joined.insert(mid).second)
                notices.push_back(notice(room, room.other(mid), kCallNoticePeerJoined));
            return DemoReply::ok();
        });
    }

    DemoReply video(const json& body, int64_t mid, bool on) {
        return inRoom(body, mid, Side::Either, true, [&](Room& room, std::vector<Notice>& notices) {
            (mid == room.caller ? room.callerVideo : room.calleeVideo) = on;
            notices.push_back(notice(room, room.other(mid), on ? kCallNoticeVideoOn : kCallNoticeVideoOff));
            return DemoReply::ok();
        });
    }

    DemoReply whiteboard(const json& body, int64_t mid) {
        std::optional<std::string> url;
        if (body.contains("url")) {
            url = demoText(body, "url");
            if (!url || url->size() > kMaxUrlBytes || (url->rfind("https://", 0) != 0 && url->rfind("http://", 0) != 0))
                return badRequest();
        }
        return inRoom(body, mid, Side::Either, true, [&](Room& room, std::vector<Notice>& notices) {
            room.whiteboard = url;
            json data = {{"room", {{"id", room.id}}}};
            if (url)
                data["url"] = *url;
            notices.push_back(
                {room.other(mid), {{"type", kCallNoticeWhiteBoard}, {"mid", room.other(mid)}, {"data", data}}});
            return DemoReply::ok();
        });
    }

    DemoReply tick(const json& body, int64_t mid) {
        return inRoom(body, mid, Side::Either, false, [&](Room& room, std::vector<Notice>&) {
            if (room.open()) {
                const int64_t sn = demoInteger(body, "sn", kDemoCounts, 0);
                room.lastTick = std::max(room.lastTick, sn);
                auto side = room.sideTicks.find(mid);
                const bool returned = side != room.sideTicks.end() && sn <= side->second;
                room.sideTicks[mid] = returned ? side->second : sn;
                noteElapse(room, mid, demoInteger(body, "elapse", kDemoSeconds, 0),
                           returned ? ++room.sideReturns[mid] : 0);
            }
            const bool close = !room.open() || room.closeAtNextTick;
            room.closeAtNextTick = false;
            return DemoReply::ok({{"close", close}});
        });
    }

    DemoReply roomClose(const json& body, int64_t mid) {
        return inRoom(body, mid, Side::Either, false, [&](Room& room, std::vector<Notice>& notices) {
            // Each side's report is kept once; a repeat changes nothing.
            if (room.closeReports.count(mid))
                return DemoReply::ok();
            auto info = body.find("closeinfo");
            json report = {{"elapse", std::max<int64_t>(demoInteger(body, "elapse", kDemoSeconds, 0), 0)},
                           {"brokentimes", std::max<int64_t>(demoInteger(body, "brokentimes", kDemoCounts, 0), 0)}};
            if (info != body.end() && info->is_object()) {
                report["code"] = demoInteger(*info, "code", kDemoWholeNumbers, 0);
                report["cate"] = demoInteger(*info, "cate", kDemoWholeNumbers, 0);
                if (auto msg = demoText(*info, "msg"))
                    report["msg"] = cut(*msg, kMaxMessageBytes);
            }
            room.closeReports[mid] = report;
            if (!room.open())
                return DemoReply::ok();
            // A close after breaks may end in one more, the one it did not return from.
            noteElapse(room, mid, demoInteger(body, "elapse", kDemoSeconds, 0),
                       demoInteger(body, "brokentimes", kDemoCounts, 0) > 0 ? room.sideReturns[mid] + 1 : 0);
            std::string prompt = room.state == kStateAnswered ? "对方已挂断"
                                 : mid == room.callee         ? "对方拒绝了通话"
                                                              : "对方已取消通话";
            closeLocked(room, now());
            notices.push_back(notice(room, room.other(mid), kCallNoticeEnded, {{"prompt", prompt}}));
            return DemoReply::ok();
        });
    }

    // At start, before any call: the media server's rooms that are no open call here. A closed one of this
    // service is shut with its key; one it does not know keeps its id from being handed out.
    void sweepMediaRooms() {
        if (!options_.roomMaker)
            return;
        const auto listed = options_.roomMaker->listRooms();
        if (!listed)
            return;
        std::vector<MediaRoom> stale;
        {
            std::lock_guard lock(mutex_);
            const int64_t next = nextRoomId_;
            for (int64_t id : *listed) {
                auto it = rooms_.find(id);
                if (it == rooms_.end()) {
                    if (id >= nextRoomId_ && id < std::numeric_limits<int64_t>::max())
                        nextRoomId_ = id + 1;
                } else if (!it->second.open()) {
                    stale.push_back(mediaRoomOf(it->second));
                }
            }
            if (nextRoomId_ != next)
                saveLocked();
        }
        for (const auto& room : stale) {
            spdlog::info("demo calls: room {} of a call that ended is shut on the media server", room.id);
            options_.roomMaker->destroyRoom(room.id, room.key, room.members);
        }
    }

    // Shuts the media server's rooms of the calls that ended, outside the lock: it waits on the media server.
    void shutEndedRooms() {
        std::vector<MediaRoom> ended;
        {
            std::lock_guard lock(mutex_);
            ended.swap(ended_);
        }
        for (const auto& room : ended) {
            video_.forget(room.id);
            if (options_.roomMaker)
                options_.roomMaker->destroyRoom(room.id, room.key, room.members);
        }
    }

    // The call's video (DemoCallVideo.h), for the open room's people only; the media server is asked outside the
    // lock.
    DemoReply mediaVideo(const json& body, int64_t mid, bool publish) {
        std::optional<DemoCallVideoRoom> asked;
        auto refusal = inRoom(body, mid, Side::Either, true, [&](Room& room, std::vector<Notice>&) {
            asked = DemoCallVideoRoom{room.id, room.key, mid, room.other(mid), room.state == kStateAnswered};
            return DemoReply::ok();
        });
        if (!asked)
            return refusal;
        return publish ? video_.publish(*asked) : video_.forward(*asked, body, DemoRequestSource::current());
    }

    DemoReply order(const json& body, int64_t mid) {
        if (mid == 0)
            return DemoReply::error(kRetAccount, "请先登录");
        std::lock_guard lock(mutex_);
        expireLocked();
        auto it = rooms_.find(demoInteger(body, "room_id", kDemoWholeNumbers, 0));
        if (it == rooms_.end() || !it->second.has(mid))
            return refused("不是你的通话");
        Room& room = it->second;
        if (room.open())
            return refused("通话尚未结束");
        json data = {{"order_id", room.orderId},
                     {"duration", room.duration},
                     {"payment", static_cast<double>(room.cents) / 100.0},
                     {"discount", ""},
                     {"openshare", false}};
        // The student who paid may share the practice.
        if (demoInteger(body, "cate", kDemoWholeNumbers, 0) == 1 && room.orderId > 0 && mid == room.student) {
            int64_t count = 0;
            int64_t seconds = 0;
            for (const auto& [id, r] : rooms_)
                if (r.student == mid && r.orderId > 0) {
                    ++count;
                    seconds += r.duration;
                }
            data["openshare"] = true;
            data["signcn"] = count;
            data["acc_duration"] = seconds;
            data["share_title"] = "我完成了一次英语口语练习";
            data["share_text"] = "坚持练习，第" + std::to_string(count) + "次";
            data["share_icon"] = "";
        }
        return DemoReply::ok(data);
    }

    DemoReply recentCallees(int64_t mid) {
        if (mid == 0)
            return DemoReply::error(kRetAccount, "请先登录");
        std::lock_guard lock(mutex_);
        expireLocked();
        json ids = json::array();
        json users = json::array();
        json statuses = json::array();
        if (auto it = recentCallees_.find(mid); it != recentCallees_.end())
            for (int64_t id : it->second) {
                ids.push_back(id);
                if (auto user = person(id))
                    users.push_back(personForm(id));
                statuses.push_back({{"uid", id}, {"status", statusLocked(id)}});
            }
        return DemoReply::ok({{"ent", {{"items", ids}}}, {"ext", {{"users", users}, {"status", statuses}}}});
    }

    DemoReply uploadLog(const json& body, int64_t mid, const std::map<std::string, std::string>& files) {
        if (mid == 0)
            return DemoReply::error(kRetAccount, "请先登录");
        static const std::regex kLogName{R"(([0-9]{1,18})_[12]_-?[0-9]{1,10}\.log)"};
        const auto name = demoText(body, "filename").value_or("");
        std::smatch match;
        auto file = files.find("data");
        if (demoText(body, "busstype") != "agora_log" || !std::regex_match(name, match, kLogName) ||
            file == files.end() || file->second.empty() || file->second.size() > kMaxLogBytes)
            return badRequest();
        if (options_.logDir.empty())
            return refused("演示服务不保存日志");
        {
            std::lock_guard lock(mutex_);
            auto room = rooms_.find(std::stoll(match[1].str()));
            if (room == rooms_.end() || !room->second.has(mid))
                return refused("不是你的通话");
        }
        std::error_code error;
        std::filesystem::create_directories(options_.logDir, error);
        size_t kept = 0;
        for (const auto& entry : std::filesystem::directory_iterator(options_.logDir, error))
            kept += entry.is_regular_file(error);
        // The name is the uploader's id and a name of the pattern above: nothing outside the folder is reachable.
        const auto path = options_.logDir / (std::to_string(mid) + "_" + name);
        if (kept >= kMaxLogsKept && !std::filesystem::exists(path, error))
            return refused("演示服务的日志已满");
        if (!platform::writeFileAtomically(path, file->second, 0600))
            return refused("日志保存失败");
        return DemoReply::ok();
    }

private:
    enum class Side { Caller, Callee, Either };

    double now() const { return demoSteadySeconds(options_.clock); }

    // The room the request names, for one of its people only: the ids the request gives must be the room's, and a
    // closed room is refused to the steps that need it open.
    DemoReply inRoom(const json& body, int64_t mid, Side side, bool needsOpen,
                     const std::function<DemoReply(Room&, std::vector<Notice>&)>& step) {
        if (mid == 0)
            return DemoReply::error(kRetAccount, "请先登录");
        std::vector<Notice> notices;
        DemoReply reply;
        {
            std::lock_guard lock(mutex_);
            expireLocked();
            auto it = rooms_.find(demoInteger(body, "roomid", kDemoWholeNumbers, 0));
            if (it == rooms_.end())
                return refused("通话不存在");
            Room& room = it->second;
            const bool allowed = side == Side::Caller   ? mid == room.caller
                                 : side == Side::Callee ? mid == room.callee
                                                        : room.has(mid);
            if (!allowed || demoInteger(body, "caller", kDemoWholeNumbers, room.caller) != room.caller ||
                demoInteger(body, "callee", kDemoWholeNumbers, room.callee) != room.callee)
                return refused("不是你的通话");
            if (needsOpen && !room.open())
                return refused("通话已结束");
            room.lastHeard = now();
            room.heard[mid] = room.lastHeard;
            reply = step(room, notices);
            pruneLocked();
            saveLocked();
        }
        send(notices);
        return reply;
    }

    void send(const std::vector<Notice>& notices) const {
        if (options_.announce)
            for (const auto& n : notices)
                options_.announce(n.to, n.notice);
    }

    static Notice notice(const Room& room, int64_t to, int64_t type, json data = json::object()) {
        data["room"] = room.roomJson(false);
        return {to, {{"type", type}, {"mid", to}, {"data", std::move(data)}}};
    }

    // What a client reported, believed no further than the time the room was answered for. A report made on the
    // return from a reconnection, or at a close after breaks, also tells how long that side was not talking:
    // believed up to the clients' reconnection limit for each break that side showed, and never from a report
    // of less talking time than that side reported before.
    void noteElapse(Room& room, int64_t mid, int64_t elapse, int64_t breaks) {
        if (room.state != kStateAnswered || elapse <= 0)
            return;
        const double since = std::max(0.0, now() - room.answered);
        auto& most = room.sideElapse[mid];
        const bool falls = elapse < most;
        most = std::max(most, elapse);
        if (breaks > 0 && !falls) {
            const double lost = std::min(since - static_cast<double>(elapse),
                                         static_cast<double>(std::min<int64_t>(breaks, 1000)) * kReconnectLimit);
            room.deadAir = std::max(room.deadAir, static_cast<int64_t>(std::floor(std::max(0.0, lost))));
        }
        const auto heard = static_cast<int64_t>(std::ceil(since));
        room.reportedElapse = std::max(room.reportedElapse, std::min(elapse, heard));
    }

    // The seconds charged: the time both sides were talking. A side's report may count time its peer spent
    // reconnecting, so the time since the answer less the longest dead air caps it.
    static int64_t talkedSeconds(const Room& room, double at) {
        const auto since = static_cast<int64_t>(std::ceil(std::max(0.0, at - room.answered)));
        return std::max<int64_t>(0, std::min(room.reportedElapse, since - room.deadAir));
    }

    // Ends the room and makes its order: charged once, whichever report or time-out ends it.
    void closeLocked(Room& room, double at) {
        const bool talked = room.state == kStateAnswered;
        room.state = kStateClosed;
        room.closed = at;
        ended_.push_back(mediaRoomOf(room));
        if (room.settled)
            return;
        room.settled = true;
        room.duration = talked ? talkedSeconds(room, at) : 0;
        const auto caller = options_.accounts ? options_.accounts->account(room.caller) : std::nullopt;
        const auto callee = options_.accounts ? options_.accounts->account(room.callee) : std::nullopt;
        if (!caller || !callee || caller->cate == callee->cate || room.duration <= 0 || !options_.ledger)
            return;
        room.student = caller->cate == 1 ? caller->mid : callee->mid;
        room.teacher = caller->cate == 2 ? caller->mid : callee->mid;
        const int64_t minutes = (room.duration + 59) / 60;
        DemoCallCharge charge{room.student, room.teacher};
        if (room.purchase) {
            charge.purchaseId = demoInteger(*room.purchase, "sid", kDemoWholeNumbers, 0);
            charge.seconds = minutes * 60;
        } else if (__builtin_mul_overflow(minutes, centsPerMinute(room.teacher), &charge.cents) || charge.cents < 0) {
            // A price no balance could pay: nothing is charged, and the call ends without an order.
            spdlog::warn("demo calls: the charge of room {} is out of range", room.id);
            return;
        }
        // The room is the charge's key and the order is named with it: a restart that lost the rooms' file
        // after the charge was kept settles it again to the same order, moving nothing.
        charge.roomId = room.id;
        charge.orderId = nextOrderId_;
        auto settled = options_.ledger->settleCall(charge);
        if (!settled) {
            spdlog::warn("demo calls: the charge of room {} could not be kept", room.id);
            return;
        }
        room.cents = settled->cents;
        room.orderId = settled->orderId;
        nextOrderId_ = std::max(nextOrderId_, room.orderId + 1);
        if (room.orderId > 0 && options_.settled)
            options_.settled({room.orderId, room.caller, room.callee, room.student, room.teacher, room.duration,
                              room.cents, room.purchase ? demoInteger(*room.purchase, "kid", kDemoWholeNumbers, 0) : 0,
                              room.callType, room.id});
    }

    // Rooms whose people went away end by themselves.
    void expireLocked() {
        const double at = now();
        bool ended = false;
        for (auto& [id, room] : rooms_) {
            if (!room.open())
                continue;
            const bool unanswered = room.state != kStateAnswered && at - room.opened > kRingLimit;
            auto heardFrom = [](const Room& r, int64_t side) {
                auto it = r.heard.find(side);
                return std::max(it == r.heard.end() ? 0.0 : it->second, r.answered);
            };
            const bool silent = room.state == kStateAnswered && (at - heardFrom(room, room.caller) > kSilenceLimit ||
                                                                 at - heardFrom(room, room.callee) > kSilenceLimit);
            if (unanswered || silent) {
                spdlog::info("demo calls: room {} ends without its people", id);
                closeLocked(room, at);
                ended = true;
            }
        }
        if (ended)
            saveLocked();
    }

    // The rooms and the next ids: a restarted service must neither lose a running call nor hand out an id again.
    void load() {
        auto state = stateFile_.load();
        if (!state)
            return;
        nextRoomId_ = std::max(kFirstRoomId, demoInteger(*state, "next_room", kDemoWholeNumbers, kFirstRoomId));
        nextOrderId_ = std::max(kFirstOrderId, demoInteger(*state, "next_order", kDemoWholeNumbers, kFirstOrderId));
        if (auto rooms = state->find("rooms"); rooms != state->end() && rooms->is_array())
            for (const auto& entry : *rooms)
                if (auto room = Room::fromState(entry)) {
                    keptRooms_[room->id] = entry.dump();
                    nextRoomId_ = std::max(nextRoomId_, room->id + 1);
                    nextOrderId_ = std::max(nextOrderId_, room->orderId + 1);
                    if (room->open())
                        rebase(*room, now());
                    rooms_[room->id] = std::move(*room);
                }
    }

    // A steady clock starts again at a reboot: an open room's times ahead of it are moved back, their spans kept,
    // so its ring and silence limits still end it.
    static void rebase(Room& room, double at) {
        double latest = std::max({room.opened, room.answered, room.lastHeard});
        for (const auto& [mid, heard] : room.heard)
            latest = std::max(latest, heard);
        if (latest <= at)
            return;
        const double back = latest - at;
        auto move = [back](double& time) { time = time > 0 ? time - back : time; };
        move(room.opened);
        move(room.answered);
        move(room.lastHeard);
        for (auto& [mid, heard] : room.heard)
            move(heard);
    }

    // Writes the rooms that differ from what was kept last, and the next ids, in one transaction.
    void saveLocked() const {
        if (stateFile_.path().empty())
            return;
        auto changes = stateFile_.changes();
        changes.set("next_room", nextRoomId_).set("next_order", nextOrderId_);
        auto kept = keptRooms_;
        for (const auto& [id, room] : rooms_) {
            json entry = room.stateJson();
            std::string text = entry.dump();
            auto& was = kept[id];
            if (was != text) {
                changes.put("rooms", entry);
                was = std::move(text);
            }
        }
        for (auto it = kept.begin(); it != kept.end();)
            if (!rooms_.count(it->first)) {
                changes.erase("rooms", std::to_string(it->first));
                it = kept.erase(it);
            } else {
                ++it;
            }
        if (stateFile_.write(changes))
            keptRooms_ = std::move(kept);
    }

    void pruneLocked() {
        size_t closed = 0;
        for (const auto& [id, room] : rooms_)
            closed += !room.open();
        // Ids grow, so the first closed ones are the oldest.
        for (auto it = rooms_.begin(); it != rooms_.end() && closed > kClosedRoomsKept;) {
            if (!it->second.open()) {
                it = rooms_.erase(it);
                --closed;
            } else {
                ++it;
            }
        }
    }

    const Room* openRoomOf(int64_t mid) const {
        for (const auto& [id, room] : rooms_)
            if (room.open() && room.has(mid))
                return &room;
        return nullptr;
    }

    // 1 online, 2 in a call, 3 offline.
    int64_t statusLocked(int64_t id) const {
        if (openRoomOf(id))
            return 2;
        if (const json* teacher = rosterEntry(id))
            return std::clamp<int64_t>(demoInteger(*teacher, "status", kDemoWholeNumbers, 1), 1, 3);
        return options_.accounts && options_.accounts->account(id) ? 1 : 3;
    }

    const json* rosterEntry(int64_t id) const {
        const auto& roster = fixture(fixtures_, kRosterFixture);
        auto teachers = roster.find("teachers");
        if (id <= 0 || teachers == roster.end() || !teachers->is_array())
            return nullptr;
        for (const auto& teacher : *teachers) {
            auto user = teacher.find("user_info");
            if (user != teacher.end() && user->is_object() && demoInteger(*user, "id", kDemoWholeNumbers, 0) == id)
                return &teacher;
        }
        return nullptr;
    }

    std::optional<DemoAccount> person(int64_t id) const {
        if (auto account = options_.accounts ? options_.accounts->account(id) : std::nullopt;
            account && !account->guest)
            return account;
        if (rosterEntry(id))
            return DemoAccount{.mid = id};
        return std::nullopt;
    }

    // A person as calls carry them: the roster's form, or the account's own fields.
    json personForm(int64_t id) const {
        if (const json* teacher = rosterEntry(id))
            return (*teacher)["user_info"];
        auto account = options_.accounts ? options_.accounts->account(id) : std::nullopt;
        if (!account)
            return {{"id", id}};
        json person = demoPerson(*account);
        person["sign"] = account->sign;
        return person;
    }

    // The teacher's per-minute price in cents: the one the service keeps for her, else the roster's, else the
    // teacher profile's.
    int64_t centsPerMinute(int64_t teacher) const {
        if (auto price = options_.teacherPrice ? options_.teacherPrice(teacher) : std::nullopt)
            return std::max<int64_t>(0, std::llround(*price * 100));
        const json* entry = rosterEntry(teacher);
        const json& source = entry ? *entry : fixture(fixtures_, kTeacherProfileFixture);
        auto price = source.find(entry ? "assign_price" : "price");
        return price != source.end() && price->is_number()
                   ? std::max<int64_t>(0, std::llround(price->get<double>() * 100))
                   : 0;
    }

    // The first engine of the caller's list that this service runs: "agora".
    static std::optional<json> chosenEngine(const json& body) {
        auto endpoint = body.find("endpoint");
        if (endpoint == body.end() || !endpoint->is_object())
            return std::nullopt;
        auto sdks = endpoint->find("sdks");
        if (sdks == endpoint->end() || !sdks->is_array())
            return std::nullopt;
        for (const auto& sdk : *sdks)
            if (sdk.is_object() && demoText(sdk, "stype") == "agora")
                return sdk;
        return std::nullopt;
    }

    const std::map<std::string, json>& fixtures_;
    DemoCallsOptions options_;
    DemoCallVideo video_;
    mutable std::mutex mutex_;
    std::map<int64_t, Room> rooms_;
    std::map<int64_t, std::deque<int64_t>> recentCallees_;
    std::map<int64_t, bool> sendsVideo_;
    // Rooms closed whose media server rooms are still to shut, with the keys that are their secrets there.
    std::vector<MediaRoom> ended_;
    int64_t nextRoomId_ = kFirstRoomId;
    int64_t nextOrderId_ = kFirstOrderId;
    DemoAreaState stateFile_;
    // Each room's state as last kept, so a save writes only the rooms that changed.
    mutable std::map<int64_t, std::string> keptRooms_;
};

class JanusRoomMaker : public DemoCallRoomMaker {
public:
    explicit JanusRoomMaker(platform::rtc::JanusRooms::Config config) : rooms_(std::move(config)) {}

    std::optional<std::string> createRoom(int64_t roomId, const std::string& key,
                                          const std::vector<int64_t>& members) override {
        auto created = rooms_.createRoom(static_cast<uint64_t>(roomId), key, members);
        return created ? std::nullopt : std::optional<std::string>(created.error());
    }

    void destroyRoom(int64_t roomId, const std::string& key, const std::vector<int64_t>& members) override {
        if (auto destroyed = rooms_.destroyRoom(static_cast<uint64_t>(roomId), key, members); !destroyed)
            spdlog::warn("demo calls: room {} stays on the media server: {}", roomId, destroyed.error());
    }

    platform::Result<VideoAddress> publishVideo(int64_t roomId, const std::string& key, int64_t member) override {
        auto published = rooms_.publishVideo(static_cast<uint64_t>(roomId), key, member);
        if (!published)
            return platform::failure(published.error());
        return VideoAddress{published.value().ip, published.value().port};
    }

    platform::Result<bool> forwardVideo(int64_t roomId, const std::string& key, int64_t member, const std::string& host,
                                        uint16_t port) override {
        return rooms_.forwardVideo(static_cast<uint64_t>(roomId), key, member, host, port);
    }

    std::optional<std::vector<int64_t>> listRooms() override {
        auto listed = rooms_.listRooms();
        if (!listed)
            return std::nullopt;
        std::vector<int64_t> ids;
        for (uint64_t id : listed.value())
            if (id > 0 && id <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
                ids.push_back(static_cast<int64_t>(id));
        return ids;
    }

private:
    // One for the maker's life: without an admin key, its secrets are its own.
    platform::rtc::JanusRooms rooms_;
};

} // namespace demo_calls

std::shared_ptr<DemoCallRoomMaker> janusCallRoomMakerFromSettings() {
    return std::make_shared<demo_calls::JanusRoomMaker>(platform::rtc::JanusRooms::Config::fromSettings());
}

std::shared_ptr<DemoCalls> installCallHandlers(std::map<std::string, DemoHandler>& handlers,
                                               std::map<std::string, DemoUploadHandler>& uploads,
                                               const std::map<std::string, json>& fixtures, DemoCallsOptions options) {
    auto calls = std::make_shared<demo_calls::Calls>(fixtures, std::move(options));
    calls->sweepMediaRooms();
    // Every path may end rooms, by a close or by their time running out.
    auto route = [&](const char* path, std::function<DemoReply(const json&, int64_t)> step) {
        handlers[path] = [calls, step = std::move(step)](const json& body, int64_t mid) {
            auto reply = step(body, mid);
            calls->shutEndedRooms();
            return reply;
        };
    };
    auto member = [calls](DemoReply (demo_calls::Calls::*step)(const json&, int64_t)) {
        return [calls, step](const json& body, int64_t mid) { return ((*calls).*step)(body, mid); };
    };
    route("status/getuserstatus", member(&demo_calls::Calls::userStatus));
    route("rtc/clientsupport", member(&demo_calls::Calls::clientSupport));
    route("rtc/call", member(&demo_calls::Calls::call));
    route("rtc/ringack", member(&demo_calls::Calls::ringAck));
    route("rtc/answer", member(&demo_calls::Calls::answer));
    route("rtc/roomstate", member(&demo_calls::Calls::roomState));
    route("rtc/peerin", member(&demo_calls::Calls::peerIn));
    route("rtc/whiteboard/set", member(&demo_calls::Calls::whiteboard));
    route("rtc/roomtick", member(&demo_calls::Calls::tick));
    route("rtc/roomclose", member(&demo_calls::Calls::roomClose));
    route("order/getorderinfobyroomid", member(&demo_calls::Calls::order));
    route("rtc/openvideo", [calls](const json& body, int64_t mid) { return calls->video(body, mid, true); });
    route("rtc/closevideo", [calls](const json& body, int64_t mid) { return calls->video(body, mid, false); });
    route("rtc/recent/callee", [calls](const json&, int64_t mid) { return calls->recentCallees(mid); });
    route("rtc/video/publish", [calls](const json& body, int64_t mid) { return calls->mediaVideo(body, mid, true); });
    route("rtc/video/forward", [calls](const json& body, int64_t mid) { return calls->mediaVideo(body, mid, false); });
    uploads["upload/file"] = [calls](const json& body, int64_t mid, const std::map<std::string, std::string>& files) {
        return calls->uploadLog(body, mid, files);
    };
    return calls;
}

} // namespace demo
