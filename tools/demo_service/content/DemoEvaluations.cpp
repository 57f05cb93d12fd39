/*
 * Moves level-test orders from pending to evaluated under one mutex: keep() queues a settled call,
 * and evaluate() replaces it with a stored evaluation once the request passes its checks. Both
 * record their changes through file_ while still holding the lock, and load() refills both queues
 * from that state during construction. The list and the count read only the pending queue. The
 * install function shares one store among the handlers it registers and wraps the teacher's own
 * profile reply, so the store lives as long as any of them.
 */
#include "DemoEvaluations.h"
#include "DemoClock.h"
#include "DemoJson.h"

#include "DemoAreaState.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace demo {

using nlohmann::json;

// Names of their own: the demo service's sources share unity batches.
namespace demo_evaluations {

constexpr char kEvaluationConfigFixture[] = "appconfig/get";
// One code for three refusals in evaluate(): the order is already evaluated, no pending call has
// it, or the caller is not the call's teacher. Only the message tells them apart.
constexpr int kEvaluationRefused = 3;
constexpr int64_t kLevelTestCall = 4;
constexpr int64_t kPendingPageSize = 10;
// Shared by all teachers: past the limit the front of the queue goes, whoever its teacher is, and
// that call can no longer be evaluated.
constexpr size_t kPendingKept = 2000;
constexpr size_t kEvaluationsKept = 5000;
// Compared with the length in bytes, not characters: at three UTF-8 bytes for a common Chinese
// character, 2000 bytes hold 666 of them.
constexpr size_t kMaxEvaluationBytes = 2000;
constexpr int64_t kMaxEvaluationScore = 10;

struct PendingCall {
    int64_t orderId = 0;
    int64_t roomId = 0;
    int64_t student = 0;
    int64_t teacher = 0;
    int64_t duration = 0;
    int64_t cents = 0;
    // The moment keep() queued the call, not the moment of the call itself; the list sends it as
    // "ct".
    int64_t time = 0;
};

struct Evaluation {
    int64_t orderId = 0;
    int64_t teacher = 0;
    int64_t student = 0;
    std::map<std::string, int64_t> scores;
    std::string text;
};

class Evaluations : public DemoEvaluations {
public:
    Evaluations(const std::map<std::string, json>& fixtures, DemoEvaluationsOptions options)
        : options_(std::move(options)),
          file_(options_.stateFile,
                {{{"pending", DemoAreaLayout::byNumber("order")}, {"evaluations", DemoAreaLayout::byNumber("order")}},
                 {}}) {
        // Each level of the fixture is checked before it is entered, so a missing or misshapen
        // configuration leaves categories_ empty instead of failing. evaluate() then asks for a
        // comment and no scores.
        if (auto config = fixtures.find(kEvaluationConfigFixture);
            config != fixtures.end() && config->second.is_object()) {
            auto inner = config->second.find("config");
            if (inner != config->second.end() && inner->is_object())
                if (auto list = inner->find("evalu_scores"); list != inner->end() && list->is_array())
                    for (const auto& entry : *list)
                        if (entry.is_object() && entry.contains("key") && entry["key"].is_string())
                            categories_.push_back(entry["key"].get<std::string>());
        }
        load();
    }

    // An order already pending or among the kept evaluations is ignored, so reporting the same
    // settlement twice neither doubles the entry nor reopens an evaluated call.
    void keep(const DemoSettledCall& call) override {
        if (call.callType != kLevelTestCall || call.orderId <= 0 || call.student <= 0 || call.teacher <= 0)
            return;
        std::lock_guard lock(mutex_);
        if (findPending(call.orderId) != pending_.end() || findEvaluation(call.orderId))
            return;
        const int64_t now = demoWallSeconds(options_.now);
        pending_.push_back({call.orderId, call.roomId, call.student, call.teacher, call.duration, call.cents, now});
        auto changes = file_.changes();
        // Each dropped call leaves the queue and the state together, otherwise it would return at
        // the next load. This is a loop because load() does not apply the limit and may have
        // filled the queue beyond it.
        while (pending_.size() > kPendingKept) {
            changes.erase("pending", std::to_string(pending_.front().orderId));
            pending_.pop_front();
        }
        file_.write(changes.put("pending", pendingJson(pending_.back())));
    }

    // Checks the request before taking the lock and builds the evaluation in a local object, so a
    // refusal at any point leaves the queues and the state untouched.
    DemoReply evaluate(const json& body, int64_t mid) {
        if (mid <= 0)
            return DemoReply::error(kRetAccount, "请先登录");
        const auto orderId = demoInteger(body, "orderid", kDemoWholeNumbers);
        auto text = demoText(body, "text");
        if (!orderId || !text)
            return DemoReply::error(kRetBadRequest, "请求格式错误");
        Evaluation evaluation;
        evaluation.orderId = *orderId;
        evaluation.text = std::move(*text);
        if (evaluation.text.empty())
            return DemoReply::error(kRetBadRequest, "请输入评语");
        if (evaluation.text.size() > kMaxEvaluationBytes)
            return DemoReply::error(kRetBadRequest, "评语太长了");
        for (const auto& key : categories_) {
            const auto score = demoInteger(body, key.c_str(), kDemoWholeNumbers);
            // A missing score is refused like one out of range; 0 and 10 are both accepted. Keys
            // of the body that are not categories are never looked at.
            if (!score || *score < 0 || *score > kMaxEvaluationScore)
                return DemoReply::error(kRetBadRequest, "请为每一项评分");
            evaluation.scores[key] = *score;
        }
        // The lookups and the move share one lock, so of two simultaneous requests for the same
        // order only the first succeeds.
        std::lock_guard lock(mutex_);
        // Asked before the pending lookup: an evaluated order has left pending_, so the other
        // order would answer that no such call exists.
        if (findEvaluation(*orderId))
            return DemoReply::error(kEvaluationRefused, "这次通话已经评测过了");
        auto call = findPending(*orderId);
        if (call == pending_.end())
            return DemoReply::error(kEvaluationRefused, "没有这次通话的订单");
        // Only the call's own teacher evaluates it.
        if (call->teacher != mid)
            return DemoReply::error(kEvaluationRefused, "只有这次通话的老师可以评测");
        // Teacher and student come from the queued call, not from the request. They must be copied
        // before the erase below, which invalidates the iterator.
        evaluation.teacher = call->teacher;
        evaluation.student = call->student;
        pending_.erase(call);
        evaluations_.push_back(std::move(evaluation));
        auto changes = file_.changes();
        // Removal and addition go into the same change set, so the order moves from one list to
        // the other in a single write.
        changes.erase("pending", std::to_string(*orderId));
        while (evaluations_.size() > kEvaluationsKept) {
            changes.erase("evaluations", std::to_string(evaluations_.front().orderId));
            evaluations_.pop_front();
        }
        file_.write(changes.put("evaluations", evaluationJson(evaluations_.back())));
        return DemoReply::ok();
    }

    // Walks the queue from the back, which gives the newest first. items and audios are filled in
    // step, so equal positions describe the same call.
    DemoReply list(const json& body, int64_t mid) const {
        if (mid <= 0)
            return DemoReply::error(kRetAccount, "请先登录");
        const int64_t offset = std::max<int64_t>(demoInteger(body, "offset", kDemoWholeNumbers).value_or(0), 0);
        json items = json::array(), audios = json::array(), users = json::array();
        std::vector<int64_t> students;
        int64_t total = 0;
        {
            std::lock_guard lock(mutex_);
            for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) {
                if (it->teacher != mid)
                    continue;
                // total counts every pending call of this teacher, also those before the offset
                // and after a full page, so the loop must not stop early: "more" depends on the
                // full count.
                if (total++ < offset || static_cast<int64_t>(items.size()) >= kPendingPageSize)
                    continue;
                items.push_back({{"orderid", it->orderId},
                                 {"roomid", it->roomId},
                                 {"uid", it->teacher},
                                 {"student", it->student},
                                 {"ct", it->time}});
                // No recording is kept of a demo call: the entry gives its length and the teacher's income.
                audios.push_back({{"roomid", it->roomId},
                                  {"duration", it->duration},
                                  {"url", ""},
                                  {"payment", static_cast<double>(it->cents) / 100}});
                // A student with several pending calls is listed once, in order of first
                // appearance.
                if (std::find(students.begin(), students.end(), it->student) == students.end())
                    students.push_back(it->student);
            }
        }
        // The people are looked up after the lock is released, so the account lookups do not hold
        // up keep() or evaluate().
        for (int64_t student : students)
            users.push_back(person(student));
        // With 25 pending calls, offset 10 yields 10 items, next 20 and more true; offset 20
        // yields 5 items, next 25 and more false.
        const int64_t next = offset + static_cast<int64_t>(items.size());
        return DemoReply::ok({{"ent", {{"offset", next}, {"more", next < total}, {"items", std::move(items)}}},
                              {"ext", {{"audios", std::move(audios)}, {"users", std::move(users)}}}});
    }

    int64_t pendingCount(int64_t teacher) const {
        std::lock_guard lock(mutex_);
        return std::count_if(pending_.begin(), pending_.end(),
                             [teacher](const PendingCall& call) { return call.teacher == teacher; });
    }

private:
    // The caller must hold the lock, and must drop the iterator once the queue changes.
    std::deque<PendingCall>::iterator findPending(int64_t orderId) {
        return std::find_if(pending_.begin(), pending_.end(),
                            [orderId](const PendingCall& call) { return call.orderId == orderId; });
    }
    const Evaluation* findEvaluation(int64_t orderId) const {
        for (const auto& evaluation : evaluations_)
            if (evaluation.orderId == orderId)
                return &evaluation;
        return nullptr;
    }

    json person(int64_t mid) const { return demoPerson(options_.accounts, mid); }

    // Runs only from the constructor, before the object is shared, and so takes no lock.
    void load() {
        auto state = file_.load();
        if (!state)
            return;
        if (auto list = state->find("pending"); list != state->end() && list->is_array())
            for (const auto& entry : *list)
                if (entry.is_object() && demoInteger(entry, "order", kDemoWholeNumbers, 0) > 0)
                    pending_.push_back({demoInteger(entry, "order", kDemoWholeNumbers, 0),
                                        demoInteger(entry, "room", kDemoWholeNumbers, 0),
                                        demoInteger(entry, "student", kDemoWholeNumbers, 0),
                                        demoInteger(entry, "teacher", kDemoWholeNumbers, 0),
                                        demoInteger(entry, "duration", kDemoWholeNumbers, 0),
                                        demoInteger(entry, "cents", kDemoWholeNumbers, 0),
                                        demoInteger(entry, "time", kDemoWholeNumbers, 0)});
        if (auto list = state->find("evaluations"); list != state->end() && list->is_array())
            for (const auto& entry : *list) {
                // An entry without a positive order number is skipped, since that number
                // identifies it in both queues and in the state.
                if (!entry.is_object() || demoInteger(entry, "order", kDemoWholeNumbers, 0) <= 0)
                    continue;
                Evaluation evaluation;
                evaluation.orderId = demoInteger(entry, "order", kDemoWholeNumbers, 0);
                evaluation.teacher = demoInteger(entry, "teacher", kDemoWholeNumbers, 0);
                evaluation.student = demoInteger(entry, "student", kDemoWholeNumbers, 0);
                if (auto text = entry.find("text"); text != entry.end() && text->is_string())
                    evaluation.text = text->get<std::string>();
                if (auto scores = entry.find("scores"); scores != entry.end() && scores->is_object())
                    for (const auto& [key, value] : scores->items())
                        if (value.is_number_integer())
                            evaluation.scores[key] = value.get<int64_t>();
                evaluations_.push_back(std::move(evaluation));
            }
    }

    // These key names are the ones load() reads back, and "order" is also the key given to the
    // layout in the constructor, so they must change together.
    static json pendingJson(const PendingCall& call) {
        return {{"order", call.orderId},   {"room", call.roomId},       {"student", call.student},
                {"teacher", call.teacher}, {"duration", call.duration}, {"cents", call.cents},
                {"time", call.time}};
    }
    static json evaluationJson(const Evaluation& evaluation) {
        return {{"order", evaluation.orderId},
                {"teacher", evaluation.teacher},
                {"student", evaluation.student},
                {"text", evaluation.text},
                {"scores", evaluation.scores}};
    }

    // Declared before file_ because members are initialized in this order and file_ takes its path
    // from options_.
    DemoEvaluationsOptions options_;
    DemoAreaState file_;
    // Filled in the constructor and unchanged afterwards, which is why evaluate() may read it
    // without the lock.
    std::vector<std::string> categories_;
    // Guards both queues and the writes to file_; mutable so that the const readers can lock it.
    mutable std::mutex mutex_;
    std::deque<PendingCall> pending_;
    std::deque<Evaluation> evaluations_;
};

} // namespace demo_evaluations

std::shared_ptr<DemoEvaluations> installEvaluationHandlers(std::map<std::string, DemoHandler>& handlers,
                                                           const std::map<std::string, json>& fixtures,
                                                           DemoEvaluationsOptions options) {
    using demo_evaluations::Evaluations;
    auto evaluations = std::make_shared<Evaluations>(fixtures, std::move(options));
    handlers["comment/evalu"] = [evaluations](const json& body, int64_t mid) {
        return evaluations->evaluate(body, mid);
    };
    handlers["comment/unevalu/list"] = [evaluations](const json& body, int64_t mid) {
        return evaluations->list(body, mid);
    };
    // Without a profile handler only the count is lost: the two handlers above stay registered.
    auto own = handlers.find("profile/teacher/me");
    if (own == handlers.end()) {
        spdlog::warn("demo evaluations: no handler for profile/teacher/me to count the pending evaluations into");
        return evaluations;
    }
    // The previous handler is moved into the new one before the slot is overwritten, so the
    // profile is still answered by it and merely gains a field.
    own->second = [inner = std::move(own->second), evaluations](const json& body, int64_t mid) {
        DemoReply reply = inner(body, mid);
        if (reply.ret == 1 && reply.data.is_object() && mid > 0)
            reply.data["evalucn"] = evaluations->pendingCount(mid);
        return reply;
    };
    return evaluations;
}

} // namespace demo
