/*
 * Keeps records of settled calls, lets the two people of a call list them, and answers for a small
 * set of partner orders belonging to the demo teacher. A settled call comes in through keep, which
 * writes it to the store and then appends it to a deque in memory; the lists and changes work from
 * that deque, which is filled from the store at construction. Changes go to the store first and to
 * memory second, under one mutex, so the two stay in step. installRecordHandlers ties the request
 * paths to one shared object and turns away account id 0 before the object is reached.
 */
#include "DemoRecords.h"
#include "DemoClock.h"
#include "DemoJson.h"

#include "platform/Json.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace demo {

using nlohmann::json;

// Names of their own: the demo service's sources share unity batches.
namespace demo_records {

constexpr char kCatalogueFixture[] = "ugc/curriculum/demo_catalogue";
// Answered when a well-formed request names a record or an order that the caller cannot act on; a
// malformed request gets kRetBadRequest instead.
constexpr int kRetRefused = 3;
constexpr int64_t kPageSize = 20;
// The most records kept; the oldest go first.
constexpr size_t kRecordsKept = 2000;
// Recordings of the demo's calls: the stored clips, in turn.
constexpr const char* kClips[] = {"{base}/files/demo_speech_1.m4a", "{base}/files/demo_speech_2.m4a"};
constexpr size_t kMaxOrderIdBytes = 64;

// A settled call with what is added to it here. Deleting the audio sets audioDeleted and leaves
// the audio path in place, so readers must check the flag and not the path.
struct Record {
    DemoSettledCall call;
    int64_t timeStart = 0;
    std::string audio;
    bool openRecord = false;
    bool audioDeleted = false;
};

// Of these fields only finished is stored; the others are set again from the constructor's list at
// each start.
struct PartnerOrder {
    std::string id;
    std::string tel;
    int64_t submitTime = 0;
    int64_t totalTime = 0;
    int64_t duration = 0;
    bool finished = false;
};

// The stored form of a record, read back by recordOf: a key changed here must change there too.
// The call's callType and roomId are not written, so a reloaded record has them at 0; nothing in
// this code reads them.
json recordBody(const Record& record) {
    const auto& c = record.call;
    return {{"order_id", c.orderId}, {"caller", c.caller},        {"callee", c.callee},
            {"student", c.student},  {"teacher", c.teacher},      {"duration", c.duration},
            {"cents", c.cents},      {"course", c.courseId},      {"time_start", record.timeStart},
            {"audio", record.audio}, {"open", record.openRecord}, {"audio_deleted", record.audioDeleted}};
}

// Nothing for a body that is no object or has no positive order id; the constructor skips such a
// row and leaves it in the store.
std::optional<Record> recordOf(const json& body) {
    if (!body.is_object() || demoInteger(body, "order_id", kDemoIds, 0) <= 0)
        return std::nullopt;
    Record record;
    // Filled by position, so the order must follow the fields of DemoSettledCall: a field put in
    // the middle there would shift the values after it without an error wherever the types agree.
    record.call = {demoInteger(body, "order_id", kDemoIds, 0), demoInteger(body, "caller", kDemoIds, 0),
                   demoInteger(body, "callee", kDemoIds, 0),   demoInteger(body, "student", kDemoIds, 0),
                   demoInteger(body, "teacher", kDemoIds, 0),  demoInteger(body, "duration", kDemoSeconds, 0),
                   demoInteger(body, "cents", kDemoCents, 0),  demoInteger(body, "course", kDemoIds, 0)};
    record.timeStart = demoInteger(body, "time_start", kDemoStamps, 0);
    record.audio = demoText(body, "audio").value_or("");
    record.openRecord = demoFlag(body, "open").value_or(false);
    record.audioDeleted = demoFlag(body, "audio_deleted").value_or(false);
    return record;
}

class Records : public DemoRecords {
public:
    // Runs without the mutex, as no other thread can have the object yet. A store handed in is not
    // owned and must outlive this object; without one, a store of its own takes its place, so the
    // code below needs no null check.
    Records(const std::map<std::string, json>& fixtures, DemoRecordsOptions options)
        : fixtures_(fixtures), options_(std::move(options)) {
        if (!options_.store) {
            ownStore_ = std::make_unique<DemoMoneyStore>();
            options_.store = ownStore_.get();
        }
        // Lily's orders from the partner platform, placed over the last days.
        const int64_t now = this->now();
        // Submit times count back from the start of the service (two hours, 26 hours and 50
        // hours), so they move forward with each restart.
        orders_ = {
            {"TE20240001", "13712340001", now - 2 * 3600, 1800, 750, false},
            {"TE20240002", "13712340002", now - 26 * 3600, 3600, 0, false},
            {"TE20240003", "13712340003", now - 50 * 3600, 1200, 1140, false},
        };
        // Ascending ids put the highest at the back of the deque, which is where keep appends and
        // where list begins.
        options_.store->read([&](DemoMoneyStore::Transaction& t) {
            for (const auto& row : t.query("SELECT body FROM records ORDER BY order_id"))
                if (auto record = recordOf(platform::parseJson(std::get<std::string>(row[0]))))
                    records_.push_back(std::move(*record));
            // Marks the orders closed in an earlier run, so a restart does not open them again; an
            // id that matches none of the orders is passed over.
            for (const auto& row : t.query("SELECT id FROM partner_orders WHERE finished = 1"))
                for (auto& order : orders_)
                    if (order.id == std::get<std::string>(row[0]))
                        order.finished = true;
        });
    }

    // Keeps a call once: an order id already held, or one that is not positive, changes nothing.
    // If the store throws, the deque is left as it was.
    void keep(const DemoSettledCall& call) override {
        std::lock_guard lock(mutex_);
        if (call.orderId <= 0 || std::any_of(records_.begin(), records_.end(),
                                             [&](const Record& r) { return r.call.orderId == call.orderId; }))
            return;
        Record record;
        record.call = call;
        // The start is worked back from the moment of settling: kept at 10000 with 90 seconds
        // talked, the call started at 9910. A negative duration counts as 0, so the start cannot
        // lie in the future.
        record.timeStart = now() - std::max<int64_t>(call.duration, 0);
        // The order id picks the clip: 7 % 2 is 1, the second one. Ids of 0 or less were turned
        // away above, so the cast cannot wrap.
        record.audio = kClips[static_cast<size_t>(call.orderId) % std::size(kClips)];
        options_.store->run([&](DemoMoneyStore::Transaction& t) -> std::optional<json> {
            t.exec("INSERT OR IGNORE INTO records (order_id, body) VALUES (?, ?)",
                   {call.orderId, recordBody(record).dump()});
            // Checked before the append: with 2000 held, the front's row is deleted here, and the
            // loop below drops that same front once the deque has reached 2001.
            if (records_.size() >= kRecordsKept)
                t.exec("DELETE FROM records WHERE order_id = ?", {records_.front().call.orderId});
            return json::object();
        });
        records_.push_back(std::move(record));
        while (records_.size() > kRecordsKept)
            records_.pop_front();
    }

    // Pages through the records the caller may see, from the back of the deque. With 45 of them,
    // offset 20 answers 20 items, "more" true and offset 40; asking again with 40 answers the last
    // 5 and "more" false.
    DemoReply list(const json& body, int64_t mid) const {
        const int64_t offset = std::max<int64_t>(demoInteger(body, "offset", kDemoCounts, 0), 0);
        std::vector<json> items;
        bool more = false;
        {
            std::lock_guard lock(mutex_);
            int64_t index = 0;
            for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
                if (!listedTo(*it, mid))
                    continue;
                // Counted after the listedTo check, so the offset is in the caller's own records
                // and other people's do not shift it.
                if (index++ < offset)
                    continue;
                // The page is full and one more visible record has turned up, so "more" is true
                // only when a further item exists.
                if (static_cast<int64_t>(items.size()) == kPageSize) {
                    more = true;
                    break;
                }
                items.push_back(recordJson(*it, mid));
            }
        }
        // Braced lists are evaluated left to right, so items.size() is read before items is moved
        // from; putting "items" first would make the offset wrong.
        return DemoReply::ok(
            {{"ent",
              {{"offset", offset + static_cast<int64_t>(items.size())}, {"more", more}, {"items", std::move(items)}}}});
    }

    DemoReply setOpen(const json& body, int64_t mid) {
        const auto open = demoFlag(body, "openrecord");
        if (!open)
            return DemoReply::error(kRetBadRequest, "请求格式错误");
        std::lock_guard lock(mutex_);
        auto* record = studentsRecord(demoInteger(body, "order_id", kDemoIds, 0), mid);
        if (!record)
            return DemoReply::error(kRetRefused, "没有这条练习录音");
        // Changed on a copy, so if keepChange throws, the record in memory still matches the
        // store.
        Record changed = *record;
        changed.openRecord = *open;
        keepChange(changed);
        *record = changed;
        return DemoReply::ok();
    }

    // Only the student of the call can do this, and once: studentsRecord passes over deleted
    // audio, so a second request is refused and setOpen cannot open the record again. The teacher
    // still lists the record, without its audio.
    DemoReply deleteAudio(const json& body, int64_t mid) {
        std::lock_guard lock(mutex_);
        auto* record = studentsRecord(demoInteger(body, "order_id", kDemoIds, 0), mid);
        if (!record)
            return DemoReply::error(kRetRefused, "没有这条练习录音");
        Record changed = *record;
        changed.audioDeleted = true;
        changed.openRecord = false;
        keepChange(changed);
        *record = changed;
        return DemoReply::ok();
    }

    DemoReply partnerOrders(const json& body, int64_t mid) const {
        // A teacher sees only her own orders.
        if (demoInteger(body, "uid", kDemoIds, 0) != mid)
            return DemoReply::error(kRetRefused, "不能查看他人的订单");
        const int64_t offset = std::max<int64_t>(demoInteger(body, "offset", kDemoCounts, 0), 0);
        std::vector<json> items;
        bool more = false;
        {
            std::lock_guard lock(mutex_);
            int64_t index = 0;
            if (mid == DemoAccounts::kDemoTeacherMid)
                for (const auto& order : orders_) {
                    // The short circuit keeps finished orders out of the count. With the first of
                    // three finished and offset 1, the second has index 0 and is skipped, and the
                    // third has index 1 and is listed.
                    if (order.finished || index++ < offset)
                        continue;
                    if (static_cast<int64_t>(items.size()) == kPageSize) {
                        more = true;
                        break;
                    }
                    items.push_back({{"OrderId", order.id},
                                     {"UserInfo", {{"UserTel", order.tel}}},
                                     {"SubmitTime", order.submitTime},
                                     {"TotalTime", order.totalTime},
                                     {"Duration", order.duration}});
                }
        }
        return DemoReply::ok(
            {{"ent",
              {{"offset", offset + static_cast<int64_t>(items.size())}, {"more", more}, {"items", std::move(items)}}}});
    }

    // Checks that the order is open and changes nothing, so it can be asked for repeatedly until
    // updateOrder finishes the order.
    DemoReply ringTeacher(const json& body, int64_t mid) {
        std::lock_guard lock(mutex_);
        if (!openOrder(body, mid))
            return DemoReply::error(kRetRefused, "订单不存在或已结束");
        // The partner rings the teacher's phone; the demo has no telephone to ring.
        spdlog::info("demo records: a partner call was asked for");
        return DemoReply::ok();
    }

    // Types 4 and 5 have the same effect here: the order is finished for good. A repeat is
    // refused, since openOrder no longer finds it.
    DemoReply updateOrder(const json& body, int64_t mid) {
        const int64_t type = demoInteger(body, "OptType", kDemoCodes, 0);
        if (type != 4 && type != 5)
            return DemoReply::error(kRetBadRequest, "请求格式错误");
        std::lock_guard lock(mutex_);
        auto* order = openOrder(body, mid);
        if (!order)
            return DemoReply::error(kRetRefused, "订单不存在或已结束");
        options_.store->run([&](DemoMoneyStore::Transaction& t) -> std::optional<json> {
            t.exec(
                "INSERT INTO partner_orders (id, finished) VALUES (?, 1) ON CONFLICT (id) DO UPDATE SET finished = 1",
                {order->id});
            return json::object();
        });
        order->finished = true;
        return DemoReply::ok();
    }

private:
    int64_t now() const { return demoWallSeconds(options_.now); }

    // Kept before it is shown: a change that cannot be written throws and changes nothing.
    void keepChange(const Record& record) {
        options_.store->run([&](DemoMoneyStore::Transaction& t) -> std::optional<json> {
            t.exec("UPDATE records SET body = ? WHERE order_id = ?", {recordBody(record).dump(), record.call.orderId});
            return json::object();
        });
    }

    static bool listedTo(const Record& record, int64_t mid) {
        // Needed because a call's student and teacher default to 0, which would otherwise match a
        // caller with no account.
        if (mid == 0)
            return false;
        if (mid == record.call.student)
            return !record.audioDeleted;
        return mid == record.call.teacher;
    }

    // The pointer leads into records_, so use it only while holding mutex_ and before anything is
    // added or removed. A missing record, someone else's and one with deleted audio all give null,
    // so the caller gets the same refusal for each.
    Record* studentsRecord(int64_t orderId, int64_t mid) {
        for (auto& record : records_)
            if (record.call.orderId == orderId && orderId > 0 && mid != 0 && record.call.student == mid &&
                !record.audioDeleted)
                return &record;
        return nullptr;
    }

    // Needs mutex_ held, for the finished flags as well as for the use of the pointer. Null for
    // accounts other than the demo teacher's, whatever the order id.
    PartnerOrder* openOrder(const json& body, int64_t mid) {
        auto id = demoText(body, "OrderId");
        if (!id || id->empty() || id->size() > kMaxOrderIdBytes || mid != DemoAccounts::kDemoTeacherMid)
            return nullptr;
        for (auto& order : orders_)
            if (order.id == *id && !order.finished)
                return &order;
        return nullptr;
    }

    json person(int64_t mid) const { return demoPerson(options_.accounts, mid); }

    // Nothing when the call ran on no course, and recordJson then leaves "curriculum_info" out. A
    // course missing from the catalogue is answered with its id alone.
    std::optional<json> course(int64_t courseId) const {
        if (courseId <= 0)
            return std::nullopt;
        auto catalogue = fixtures_.find(kCatalogueFixture);
        if (catalogue != fixtures_.end()) {
            auto courses = catalogue->second.find("courses");
            if (courses != catalogue->second.end() && courses->is_array())
                for (const auto& entry : *courses)
                    if (entry.is_object() && demoInteger(entry, "kid", kDemoIds, 0) == courseId)
                        return json{{"kid", courseId}, {"title", entry.value("title", std::string())}};
        }
        return json{{"kid", courseId}};
    }

    // The record as the given account sees it: the student gets the teacher's details, the teacher
    // the student's. Cents become whole units, 1250 giving 12.5.
    json recordJson(const Record& record, int64_t mid) const {
        const auto& call = record.call;
        json item = {{"order_id", call.orderId},
                     {"time_start", record.timeStart},
                     {"comment", ""},
                     {"score", 0},
                     {"user_reciever", call.callee},
                     {"payment", static_cast<double>(call.cents) / 100.0},
                     {"duration", call.duration},
                     {"user_info", person(mid == call.student ? call.teacher : call.student)},
                     {"sign_group", false},
                     {"openrecord", record.openRecord}};
        if (!record.audioDeleted)
            item["audio"] = record.audio;
        if (auto info = course(call.courseId))
            item["curriculum_info"] = *info;
        return item;
    }

    // A reference, not a copy: the map must outlive this object, which lives as long as a handler
    // holds it.
    const std::map<std::string, json>& fixtures_;
    DemoRecordsOptions options_;
    std::unique_ptr<DemoMoneyStore> ownStore_;
    // Guards records_ and orders_. It is held across the store's writes, so code running inside a
    // store transaction must not wait for it.
    mutable std::mutex mutex_;
    std::deque<Record> records_;
    std::vector<PartnerOrder> orders_;
};

} // namespace demo_records

// Each handler holds a share of the one object, as does the caller, who passes settled calls to it
// through keep.
std::shared_ptr<DemoRecords> installRecordHandlers(std::map<std::string, DemoHandler>& handlers,
                                                   const std::map<std::string, json>& fixtures,
                                                   DemoRecordsOptions options) {
    auto records = std::make_shared<demo_records::Records>(fixtures, std::move(options));
    // Calls run before it returns, so the handlers' lambdas may capture the request's body by
    // reference.
    auto signedIn = [](int64_t mid, const std::function<DemoReply()>& run) {
        return mid == 0 ? DemoReply::error(kRetAccount, "请先登录") : run();
    };
    handlers["order/getmylist"] = [records, signedIn](const json& body, int64_t mid) {
        return signedIn(mid, [&] { return records->list(body, mid); });
    };
    handlers["order/setrecordstatus"] = [records, signedIn](const json& body, int64_t mid) {
        return signedIn(mid, [&] { return records->setOpen(body, mid); });
    };
    handlers["order/audio/del"] = [records, signedIn](const json& body, int64_t mid) {
        return signedIn(mid, [&] { return records->deleteAudio(body, mid); });
    };
    handlers["thirdparty/tencentexpert/order/list/unfinish"] = [records, signedIn](const json& body, int64_t mid) {
        return signedIn(mid, [&] { return records->partnerOrders(body, mid); });
    };
    handlers["thirdparty/tencentexpert/pstn/request"] = [records, signedIn](const json& body, int64_t mid) {
        return signedIn(mid, [&] { return records->ringTeacher(body, mid); });
    };
    handlers["thirdparty/tencentexpert/order/update"] = [records, signedIn](const json& body, int64_t mid) {
        return signedIn(mid, [&] { return records->updateOrder(body, mid); });
    };
    return records;
}

} // namespace demo
