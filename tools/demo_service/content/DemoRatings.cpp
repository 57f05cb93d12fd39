/*
 * Keeps settled calls and the ratings students give them, and merges those ratings into replies
 * that other handlers build. A settled call enters through keep(); rate() accepts a post only
 * against such an order, list() pages through the results, and the join methods add totals and
 * averages to teacher, course and record replies. Orders and ratings live in two deques behind one
 * mutex, and each change also goes to the state file while that mutex is held. Construction reads
 * the rating categories first, then the saved state, then the seeds if that state lacks them.
 */
#include "DemoRatings.h"
#include "DemoClock.h"
#include "DemoJson.h"

#include "DemoAreaState.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace demo {

using nlohmann::json;

// Names of their own: the demo service's sources share unity batches.
namespace demo_ratings {

constexpr char kConfigFixture[] = "appconfig/get";
constexpr char kStudentProfileFixture[] = "profile/stu/me";
// The ratings every state starts with, and the students who gave them.
constexpr char kSeedFixture[] = "comment/demo_ratings";
constexpr char kSeedStudentsFixture[] = "order/demo_students";
constexpr int64_t kHour = 3600;
// 87,840 hours, about ten years. The bound also keeps the product with kHour in seed() small, at
// most 316,224,000 seconds.
constexpr int64_t kMaxSeedHoursAgo = 10 * 366 * 24;
constexpr int kRetRefused = 3;
constexpr int64_t kDefaultPageSize = 10;
constexpr int64_t kMaxPageSize = 50;
// The most orders and ratings kept; the oldest go first.
constexpr size_t kOrdersKept = 2000;
constexpr size_t kRatingsKept = 5000;
// Counted in bytes, not characters: at three UTF-8 bytes for a common Chinese character, 666 of
// them fit.
constexpr size_t kMaxCommentBytes = 2000;
constexpr int64_t kMaxScore = 10;

// What a settled call leaves behind for checking a later rating. The duration is in seconds, as
// checkIns() adds it to practice time. keep() does not require a course, so courseId may be 0.
struct RateableOrder {
    int64_t orderId = 0;
    int64_t student = 0;
    int64_t teacher = 0;
    int64_t courseId = 0;
    int64_t duration = 0;
};

// One student's verdict on one order. The order is held as a copy, so the rating still knows its
// teacher, course and duration after the order itself has been trimmed from orders_. "scores" has
// one value per category key; "score" is their rounded mean, set by scoreInto().
struct Rating {
    RateableOrder order;
    std::map<std::string, int64_t> scores;
    int64_t score = 0;
    std::string text;
    int64_t time = 0;
};

// Rounds by way of hundredths, halves away from zero: 9.0833 becomes 908.33, then 908, then 9.08.
double twoDecimals(double value) {
    return std::round(value * 100) / 100;
}

// The methods that handlers call take mutex_ themselves, while findRating(), totals() and
// categoryScores() expect the caller to hold it. The mutex is not recursive, so a method that
// locks must not be called from another that already has.
class Ratings : public DemoRatings {
public:
    Ratings(const std::map<std::string, json>& fixtures, DemoRatingsOptions options)
        : options_(std::move(options)),
          file_(options_.stateFile,
                {{{"orders", DemoAreaLayout::byNumber("order")}, {"ratings", DemoAreaLayout::byNumber("order")}}, {}}) {
        // The categories a student rates, as the configuration lists them to the client.
        if (auto config = fixtures.find(kConfigFixture); config != fixtures.end() && config->second.is_object()) {
            auto inner = config->second.find("config");
            if (inner != config->second.end() && inner->is_object())
                if (auto list = inner->find("sepscores"); list != inner->end() && list->is_array())
                    for (const auto& entry : *list)
                        if (entry.is_object() && entry.contains("key") && entry["key"].is_string()) {
                            const auto key = entry["key"].get<std::string>();
                            categories_.push_back(key);
                            // The rate details name their categories as the configuration does.
                            json names = json::object();
                            // A name that is absent or not a string is left out instead of
                            // becoming null, so categoryScores() merges only real names into its
                            // entries.
                            for (const char* field : {"name", "nameen"})
                                if (auto it = entry.find(field); it != entry.end() && it->is_string())
                                    names[field] = *it;
                            categoryNames_[key] = std::move(names);
                        }
        }
        // What a demo student's profile counts from before this service: its check-ins and practice time.
        if (auto profile = fixtures.find(kStudentProfileFixture);
            profile != fixtures.end() && profile->second.is_object()) {
            // Read from the same fixture whose reply is later overwritten with checkIns(), so
            // these figures become the starting point there and are not added a second time.
            const json signs = profile->second.value("sign_rtc_info", json::object());
            demoCheckInsBefore_.count = demoInteger(signs, "acccn", kDemoWholeNumbers, 0);
            demoCheckInsBefore_.seconds = demoInteger(profile->second, "duration", kDemoWholeNumbers, 0);
        }
        // The seeded students have no account: their names and pictures are the fixture's.
        if (auto students = fixtures.find(kSeedStudentsFixture);
            students != fixtures.end() && students->second.is_object())
            for (const auto& entry : students->second.value("students", json::array()))
                if (entry.is_object() && entry.contains("user_info") && entry["user_info"].is_object()) {
                    const json& user = entry["user_info"];
                    // An entry without a positive id is skipped. If an id appears twice, the later
                    // entry replaces the earlier one.
                    if (const int64_t id = demoInteger(user, "id", kDemoIds, 0); id > 0) {
                        json person = {{"id", id}, {"cate", 1}};
                        for (const char* field : {"name", "avatar"})
                            if (auto it = user.find(field); it != user.end() && it->is_string())
                                person[field] = *it;
                        seededPeople_[id] = std::move(person);
                    }
                }
        // A state made before the seeds gets them too.
        if (!load())
            if (auto seeds = fixtures.find(kSeedFixture); seeds != fixtures.end())
                seed(seeds->second);
    }

    // Counts the student's kept orders and sums their durations, with the fixture's figures as the
    // base for a demo account. A base of 12 calls and 7200 seconds plus one order of 600 seconds
    // gives 13 and 7800. An id of 0 or less gives an empty result.
    DemoCheckIns checkIns(int64_t student) const override {
        DemoCheckIns found;
        if (student <= 0)
            return found;
        if (options_.accounts && options_.accounts->isDemoAccount(student))
            found = demoCheckInsBefore_;
        std::lock_guard lock(mutex_);
        for (const auto& order : orders_)
            if (order.student == student) {
                ++found.count;
                // A negative duration still counts as a call but takes no practice time away.
                found.seconds += std::max<int64_t>(order.duration, 0);
            }
        return found;
    }

    // Makes a settled call rateable: rate() refuses an order number that is not in orders_. A call
    // without a positive order, student or teacher is dropped silently.
    void keep(const DemoSettledCall& call) override {
        if (call.orderId <= 0 || call.student <= 0 || call.teacher <= 0)
            return;
        std::lock_guard lock(mutex_);
        orders_.push_back({call.orderId, call.student, call.teacher, call.courseId, call.duration});
        auto changes = file_.changes();
        // Trims from the front, where the oldest orders are. The state holds orders by number
        // while the deque may hold a number twice, so the stored entry goes only with its last
        // copy: with 5, 7, 5 in the deque, dropping the first 5 must leave the entry that the
        // second one still uses.
        while (orders_.size() > kOrdersKept) {
            const int64_t gone = orders_.front().orderId;
            orders_.pop_front();
            if (std::none_of(orders_.begin(), orders_.end(),
                             [gone](const RateableOrder& o) { return o.orderId == gone; }))
                changes.erase("orders", std::to_string(gone));
        }
        // The new order is still at the back, since trimming takes from the front and stops at
        // kOrdersKept. The removals and the addition go out in one write.
        file_.write(changes.put("orders", orderJson(orders_.back())));
    }

    // Checks the request's form first, without the lock, then checks it against the kept orders
    // and ratings under the lock. Nothing is stored unless every check passes.
    DemoReply rate(const json& body, int64_t mid) {
        if (mid <= 0)
            return DemoReply::error(kRetAccount, "请先登录");
        const auto orderId = demoInteger(body, "order_id", kDemoWholeNumbers);
        const auto receiver = demoInteger(body, "user_receiver", kDemoWholeNumbers);
        const auto kid = demoInteger(body, "kid", kDemoWholeNumbers);
        if (!orderId || !receiver || !kid)
            return DemoReply::error(kRetBadRequest, "请求格式错误");
        // The text is optional: without the field the rating keeps an empty one, but a field that
        // demoText() does not accept fails the request.
        std::string text;
        if (body.contains("text")) {
            auto sent = demoText(body, "text");
            if (!sent)
                return DemoReply::error(kRetBadRequest, "请求格式错误");
            text = std::move(*sent);
            if (text.size() > kMaxCommentBytes)
                return DemoReply::error(kRetBadRequest, "评论太长了");
        }
        Rating rating;
        // The scores are read from the top level of the request, one field per category key,
        // whereas a seed carries them in a "scores" object.
        if (!scoreInto(rating, body))
            return DemoReply::error(kRetBadRequest, "请为每一项评分");
        rating.text = std::move(text);
        rating.time = now();

        // Held from the order lookup to the write, so two posts for the same order cannot both
        // find it unrated and both be stored.
        std::lock_guard lock(mutex_);
        auto order =
            std::find_if(orders_.begin(), orders_.end(), [&](const RateableOrder& o) { return o.orderId == *orderId; });
        if (order == orders_.end())
            return DemoReply::error(kRetRefused, "没有这次通话的订单");
        // Only the call's own student rates it, and only its teacher and course.
        if (order->student != mid)
            return DemoReply::error(kRetRefused, "只有这次通话的学生可以评分");
        // The teacher and the course must both match. For an order kept with course 0 the request
        // has to send a "kid" of 0.
        if (order->teacher != *receiver || order->courseId != *kid)
            return DemoReply::error(kRetRefused, "评分对象与这次通话不符");
        if (findRating(*orderId))
            return DemoReply::error(kRetRefused, "这次通话已经评过分了");
        rating.order = *order;
        ratings_.push_back(std::move(rating));
        auto changes = file_.changes();
        while (ratings_.size() > kRatingsKept) {
            changes.erase("ratings", std::to_string(ratings_.front().order.orderId));
            ratings_.pop_front();
        }
        // Reads the rating back from the deque because the local one has been moved from.
        file_.write(changes.put("ratings", keptRatingJson(ratings_.back())));
        return DemoReply::ok();
    }

    // Pages through the ratings of a teacher, a course or both together, newest first. The
    // caller's id is ignored, so no sign-in is needed. Missing or negative filters and offsets
    // count as 0, and a filter of 0 does not restrict.
    DemoReply list(const json& body, int64_t) const {
        const int64_t teacher = std::max<int64_t>(demoInteger(body, "user_id", kDemoWholeNumbers).value_or(0), 0);
        const int64_t course = std::max<int64_t>(demoInteger(body, "kid", kDemoWholeNumbers).value_or(0), 0);
        const int64_t offset = std::max<int64_t>(demoInteger(body, "offset", kDemoWholeNumbers).value_or(0), 0);
        int64_t limit = demoInteger(body, "limit", kDemoWholeNumbers).value_or(0);
        // A missing, zero or negative limit gives 10, and one above 50 is cut to 50.
        limit = limit <= 0 ? kDefaultPageSize : std::min(limit, kMaxPageSize);
        std::vector<json> items;
        int64_t total = 0;
        {
            std::lock_guard lock(mutex_);
            // Neither a teacher nor a course: nobody's ratings.
            if (teacher > 0 || course > 0)
                for (auto it = ratings_.rbegin(); it != ratings_.rend(); ++it) {
                    if (!matches(*it, teacher, course))
                        continue;
                    // The count must rise for every match, even once the page is full, because it
                    // becomes "num"; that is why the increment stands first in the condition. With
                    // 25 matches, offset 10 and limit 10, the first ten are passed over, the next
                    // ten taken and the last five only counted.
                    if (total++ < offset || static_cast<int64_t>(items.size()) >= limit)
                        continue;
                    items.push_back(ratingJson(*it));
                }
        }
        // The offset for the following page. In that example it is 20, below the total of 25, so
        // "more" is true; the next request takes five, reaches 25 and ends the list. An offset
        // beyond the total returns no items and "more" false.
        const int64_t next = offset + static_cast<int64_t>(items.size());
        return DemoReply::ok(
            {{"num", total}, {"ent", {{"offset", next}, {"more", next < total}, {"items", std::move(items)}}}});
    }

    // The teacher's page and her own home alike: her score and count include the ratings given here, her
    // categories their averages.
    void joinTeacher(json& profile, int64_t teacher) const {
        std::lock_guard lock(mutex_);
        // Course 0 leaves the course open, so ratings from all of the teacher's courses count.
        // With none, the profile stays as the inner handler made it.
        const auto [count, sum] = totals(teacher, 0);
        if (count == 0)
            return;
        // The profile's score is an average, so it is weighted by its own count before the new sum
        // is added. A count of 10 at 9.5 with two ratings summing to 14 gives (95 + 14) / 12,
        // shown as 9.08. A profile without a count starts from 0 and shows the plain mean.
        const int64_t before = demoInteger(profile, "count", kDemoWholeNumbers, 0);
        const double beforeScore = demoDecimal(profile, "score").value_or(0);
        profile["count"] = before + count;
        profile["score"] = twoDecimals((beforeScore * static_cast<double>(before) + static_cast<double>(sum)) /
                                       static_cast<double>(before + count));
        // Replaces any category list already in the profile: these averages come from the ratings
        // kept here alone, unlike the score above.
        profile["sepscores"] = categoryScores(teacher, 0);
    }

    // The course page: the course's total and number of scores, and its categories.
    void joinCourse(json& entity, int64_t course) const {
        std::lock_guard lock(mutex_);
        const auto [count, sum] = totals(0, course);
        if (count == 0 || !entity.is_object())
            return;
        // Both figures here are running totals, not averages, so they are simply added to: 10
        // scores totalling 92 with new ratings of 9 and 8 become 12 and 109.
        if (auto info = entity.find("info"); info != entity.end() && info->is_object()) {
            (*info)["scorecn"] = demoInteger(*info, "scorecn", kDemoWholeNumbers, 0) + count;
            (*info)["score"] = demoInteger(*info, "score", kDemoWholeNumbers, 0) + sum;
        }
        entity["score"] = {{"sepscores", categoryScores(0, course)}};
    }

    // A tutoring record shows its student's own rating.
    void joinRecord(json& item) const {
        // A record without an order number falls back to 0. That matches nothing, since no rating
        // is kept for an order number below 1.
        const int64_t orderId = demoInteger(item, "order_id", kDemoWholeNumbers, 0);
        std::lock_guard lock(mutex_);
        if (const Rating* rating = findRating(orderId)) {
            item["score"] = rating->score;
            item["comment"] = rating->text;
        }
    }

private:
    int64_t now() const { return demoWallSeconds(options_.now); }

    // A score of 0 to 10 for each category the configuration lists, and the overall score: their mean, rounded.
    bool scoreInto(Rating& rating, const json& scores) const {
        // Fills the rating as it goes, so after a false return it is half filled and both callers
        // discard it. The mean is rounded with halves away from zero: 9 and 8 give 8.5 and so 9,
        // while 9, 8 and 8 give 8.33 and so 8. Without configured categories any input passes and
        // the overall score stays 0.
        int64_t sum = 0;
        for (const auto& key : categories_) {
            const auto score = demoInteger(scores, key.c_str(), kDemoWholeNumbers);
            if (!score || *score < 0 || *score > kMaxScore)
                return false;
            rating.scores[key] = *score;
            sum += *score;
        }
        if (!categories_.empty())
            rating.score =
                static_cast<int64_t>(std::llround(static_cast<double>(sum) / static_cast<double>(categories_.size())));
        return true;
    }

    // The state holds the seeded students' ratings of their calls, each order rated once and under the rules a
    // rating sent here meets, dated back from when they were seeded; all of them are kept in one write or none.
    void seed(const json& fixture) {
        // Read once, so that the ages of the seeds are measured from the same moment.
        const int64_t at = now();
        auto changes = file_.changes();
        std::lock_guard lock(mutex_);
        for (const auto& entry : fixture.value("ratings", json::array())) {
            if (!entry.is_object())
                continue;
            RateableOrder order{demoInteger(entry, "order", kDemoIds, 0), demoInteger(entry, "student", kDemoIds, 0),
                                demoInteger(entry, "teacher", kDemoIds, 0), demoInteger(entry, "course", kDemoIds, 0),
                                demoInteger(entry, "duration", kDemoIds, 0)};
            // A missing age becomes -1, which the range check below rejects; 0 is a valid age and
            // means now.
            const int64_t hoursAgo = demoInteger(entry, "ago_hours", kDemoWholeNumbers, -1);
            auto text = demoText(entry, "text");
            Rating rating;
            if (order.orderId <= 0 || order.student <= 0 || order.teacher <= 0 || order.student == order.teacher ||
                hoursAgo < 0 || hoursAgo > kMaxSeedHoursAgo || !text || text->size() > kMaxCommentBytes ||
                !scoreInto(rating, entry.value("scores", json::object())) || findRating(order.orderId) ||
                std::any_of(orders_.begin(), orders_.end(),
                            [&](const RateableOrder& o) { return o.orderId == order.orderId; })) {
                spdlog::warn("demo ratings: the seeded rating of order {} is left out", order.orderId);
                continue;
            }
            rating.order = order;
            rating.text = std::move(*text);
            rating.time = at - hoursAgo * kHour;
            orders_.push_back(order);
            ratings_.push_back(std::move(rating));
            // Order and rating are stored together, because a rating's duplicate check and a
            // student's check-ins look in different lists. The entry is taken from the back of the
            // deque, which holds it only until the sort below.
            changes.put("orders", orderJson(order)).put("ratings", keptRatingJson(ratings_.back()));
        }
        // Oldest first, as ratings given here are kept.
        std::stable_sort(ratings_.begin(), ratings_.end(),
                         [](const Rating& a, const Rating& b) { return a.time < b.time; });
        // Set even if some or all entries were left out, so the next start does not try the seeds
        // again.
        file_.write(changes.set("seeded", true));
    }

    // A filter of 0 or less accepts everything, and two such filters accept every rating; list()
    // therefore checks beforehand that at least one is set.
    static bool matches(const Rating& rating, int64_t teacher, int64_t course) {
        return (teacher <= 0 || rating.order.teacher == teacher) && (course <= 0 || rating.order.courseId == course);
    }

    // The pointer leads into ratings_, so it may be used only while the caller holds mutex_ and
    // before the deque changes.
    const Rating* findRating(int64_t orderId) const {
        for (const auto& rating : ratings_)
            if (rating.order.orderId == orderId)
                return &rating;
        return nullptr;
    }

    // Returns the number of matching ratings and the sum of their overall scores, not an average:
    // the course page needs the sum, and joinTeacher() does its own division.
    std::pair<int64_t, int64_t> totals(int64_t teacher, int64_t course) const {
        int64_t count = 0, sum = 0;
        for (const auto& rating : ratings_)
            if (matches(rating, teacher, course)) {
                ++count;
                sum += rating.score;
            }
        return {count, sum};
    }

    // Each category's average for the teacher or course, against its average over every rating.
    json categoryScores(int64_t teacher, int64_t course) const {
        json list = json::array();
        for (const auto& key : categories_) {
            double own = 0, all = 0;
            int64_t ownCount = 0, allCount = 0;
            for (const auto& rating : ratings_) {
                // A rating made without this category is passed over in both averages instead of
                // counting as 0. That happens when the configuration has gained a category since
                // the rating was saved.
                auto it = rating.scores.find(key);
                if (it == rating.scores.end())
                    continue;
                all += static_cast<double>(it->second);
                ++allCount;
                if (matches(rating, teacher, course)) {
                    own += static_cast<double>(it->second);
                    ++ownCount;
                }
            }
            // A category nobody has rated shows 0, which also avoids dividing by zero.
            json entry = {{"key", key},
                          {"score", ownCount ? twoDecimals(own / static_cast<double>(ownCount)) : 0.0},
                          {"avgscore", allCount ? twoDecimals(all / static_cast<double>(allCount)) : 0.0}};
            if (auto names = categoryNames_.find(key); names != categoryNames_.end())
                entry.update(names->second);
            list.push_back(std::move(entry));
        }
        return list;
    }

    // A real account takes precedence over a seeded person with the same id. list() gets here with
    // mutex_ held, so the account lookup must not call back into a method that locks it.
    json person(int64_t mid) const {
        if (auto seeded = seededPeople_.find(mid);
            seeded != seededPeople_.end() && !(options_.accounts && options_.accounts->account(mid)))
            return seeded->second;
        return demoPerson(options_.accounts, mid);
    }

    json ratingJson(const Rating& rating) const {
        return {{"order_id", rating.order.orderId},
                {"time", rating.time},
                {"text", rating.text},
                {"score", rating.score},
                {"call_duration", rating.order.duration},
                {"user_reciever", rating.order.teacher},
                {"poster", person(rating.order.student)},
                {"receiver", person(rating.order.teacher)},
                {"roomid", 0},
                {"cnplay", 0},
                {"sign_group", false}};
    }

    // The stored form of an order, and the base of a stored rating. The "order" field is what the
    // state's layout identifies entries by, and the names must stay in step with orderOf().
    static json orderJson(const RateableOrder& order) {
        return {{"order", order.orderId},
                {"student", order.student},
                {"teacher", order.teacher},
                {"course", order.courseId},
                {"duration", order.duration}};
    }
    static RateableOrder orderOf(const json& entry) {
        return {demoInteger(entry, "order", kDemoWholeNumbers, 0), demoInteger(entry, "student", kDemoWholeNumbers, 0),
                demoInteger(entry, "teacher", kDemoWholeNumbers, 0), demoInteger(entry, "course", kDemoWholeNumbers, 0),
                demoInteger(entry, "duration", kDemoWholeNumbers, 0)};
    }

    // Whether the state kept holds the seeded ratings.
    bool load() {
        // Orders and ratings are loaded even when the result is false, and that matters: seed()
        // then compares its entries with them and does not add an order that is already there. No
        // lock is taken, as only the constructor calls this.
        auto state = file_.load();
        if (!state)
            return false;
        if (auto list = state->find("orders"); list != state->end() && list->is_array())
            for (const auto& entry : *list)
                if (entry.is_object() && demoInteger(entry, "order", kDemoWholeNumbers, 0) > 0)
                    orders_.push_back(orderOf(entry));
        if (auto list = state->find("ratings"); list != state->end() && list->is_array())
            for (const auto& entry : *list) {
                // Only the order number is required. Other fields that are missing fall back to 0
                // or stay empty, so an incomplete entry is still loaded.
                if (!entry.is_object() || demoInteger(entry, "order", kDemoWholeNumbers, 0) <= 0)
                    continue;
                Rating rating;
                rating.order = orderOf(entry);
                rating.score = demoInteger(entry, "score", kDemoWholeNumbers, 0);
                rating.time = demoInteger(entry, "time", kDemoWholeNumbers, 0);
                if (auto text = entry.find("text"); text != entry.end() && text->is_string())
                    rating.text = text->get<std::string>();
                if (auto scores = entry.find("scores"); scores != entry.end() && scores->is_object())
                    for (const auto& [key, value] : scores->items())
                        if (value.is_number_integer())
                            rating.scores[key] = value.get<int64_t>();
                ratings_.push_back(std::move(rating));
            }
        // Seeds added to an earlier state are older than its ratings.
        std::stable_sort(ratings_.begin(), ratings_.end(),
                         [](const Rating& a, const Rating& b) { return a.time < b.time; });
        // A missing flag, or one that is not a boolean, counts as not seeded.
        const auto seeded = state->find("seeded");
        return seeded != state->end() && seeded->is_boolean() && seeded->get<bool>();
    }

    // An order's fields and the rating's own side by side in one object, which lets load() read
    // the first part back with orderOf().
    static json keptRatingJson(const Rating& rating) {
        json entry = orderJson(rating.order);
        entry["score"] = rating.score;
        entry["time"] = rating.time;
        entry["text"] = rating.text;
        entry["scores"] = rating.scores;
        return entry;
    }

    DemoRatingsOptions options_;
    DemoCheckIns demoCheckInsBefore_;
    // Must stay declared after options_: members are initialised in declaration order, and this
    // one takes its path from options_.stateFile after the constructor's argument has been moved
    // there.
    DemoAreaState file_;
    // This and the two maps below are filled in the constructor and only read afterwards, so
    // reading them needs no lock.
    std::vector<std::string> categories_;
    std::map<std::string, json> categoryNames_;
    std::map<int64_t, json> seededPeople_;
    // Guards both deques and, once construction is over, the writes to file_. It is mutable
    // because the const methods lock it too.
    mutable std::mutex mutex_;
    std::deque<RateableOrder> orders_;
    std::deque<Rating> ratings_;
};

// Runs the installed handler, then lets the join change a successful reply's data.
void wrapHandler(std::map<std::string, DemoHandler>& handlers, const std::string& path,
                 std::function<void(const json& body, json& data)> join) {
    // The handler to wrap has to be in the map already. If it is missing, only a warning is logged
    // and the path stays without a handler; one installed later would replace the wrapper and lose
    // the join.
    auto found = handlers.find(path);
    if (found == handlers.end()) {
        spdlog::warn("demo ratings: no handler for {} to join the ratings into", path);
        return;
    }
    // The earlier handler moves into the new one, which takes its place under the same path. Wrap
    // a path only once with a join that adds to figures: a second wrapping would count the same
    // ratings twice.
    found->second = [inner = std::move(found->second), join = std::move(join)](const json& body, int64_t mid) {
        DemoReply reply = inner(body, mid);
        // Other replies pass through untouched, so a join can rely on getting an object.
        if (reply.ret == 1 && reply.data.is_object())
            join(body, reply.data);
        return reply;
    };
}

} // namespace demo_ratings

// Call this after the profile, list, course and order handlers have been installed. The returned
// object is the one the handlers use, so calls passed to its keep() can be rated through
// "comment/post" at once.
std::shared_ptr<DemoRatings> installRatingHandlers(std::map<std::string, DemoHandler>& handlers,
                                                   const std::map<std::string, json>& fixtures,
                                                   DemoRatingsOptions options) {
    using demo_ratings::Ratings;
    // Loading and seeding happen here, before any handler can reach the ratings. Each handler
    // holds a share of the pointer, so the object lives as long as any of them.
    auto ratings = std::make_shared<Ratings>(fixtures, std::move(options));
    handlers["comment/post"] = [ratings](const json& body, int64_t mid) { return ratings->rate(body, mid); };
    handlers["comment/getotherrecvcomments"] = [ratings](const json& body, int64_t mid) {
        return ratings->list(body, mid);
    };
    demo_ratings::wrapHandler(handlers, "profile/teacher/other", [ratings](const json& body, json& data) {
        auto id = demoInteger(body, "user_id", kDemoWholeNumbers);
        if (id && *id > 0)
            ratings->joinTeacher(data, *id);
    });
    // A student's own profile counts her check-ins and practice as her check-in shares do.
    demo_ratings::wrapHandler(handlers, "profile/stu/me", [ratings](const json&, json& data) {
        const int64_t id = demoInteger(data, "id", kDemoWholeNumbers, 0);
        if (id <= 0)
            return;
        const DemoCheckIns checkIns = ratings->checkIns(id);
        // Works on a copy of the block so that its other fields survive. The figures are set, not
        // added, because checkIns() already includes what the fixture had.
        json signs = data.value("sign_rtc_info", json::object());
        signs["acccn"] = checkIns.count;
        data["sign_rtc_info"] = std::move(signs);
        data["duration"] = checkIns.seconds;
    });
    // Her own home shows the figures her page shows.
    demo_ratings::wrapHandler(handlers, "profile/teacher/me", [ratings](const json&, json& data) {
        if (const int64_t id = demoInteger(data, "id", kDemoWholeNumbers, 0); id > 0)
            ratings->joinTeacher(data, id);
    });
    // And the teacher lists the score her page shows (a list sorted by score keeps the fixture's order).
    for (const char* list : {"recommend/filtlabels", "recommend/filtlabels/junior"})
        demo_ratings::wrapHandler(handlers, list, [ratings](const json&, json& data) {
            auto entity = data.find("ent");
            if (entity == data.end() || !entity->is_object())
                return;
            auto items = entity->find("items");
            if (items == entity->end() || !items->is_array())
                return;
            for (auto& item : *items)
                if (item.is_object()) {
                    // The id sits inside "user_info", but the score and count belong to the list
                    // item itself, so the item is what gets joined.
                    const json user = item.value("user_info", json::object());
                    if (const int64_t id = demoInteger(user, "id", kDemoWholeNumbers, 0); id > 0)
                        ratings->joinTeacher(item, id);
                }
        });
    demo_ratings::wrapHandler(handlers, "ugc/curriculum/detail", [ratings](const json& body, json& data) {
        auto kid = demoInteger(body, "kid", kDemoWholeNumbers);
        auto entity = data.find("ent");
        if (kid && *kid > 0 && entity != data.end())
            ratings->joinCourse(*entity, *kid);
    });
    // Records are matched by their own order number; those without a rating here keep what the
    // inner handler gave them.
    demo_ratings::wrapHandler(handlers, "order/getmylist", [ratings](const json&, json& data) {
        auto entity = data.find("ent");
        if (entity == data.end() || !entity->is_object())
            return;
        auto items = entity->find("items");
        if (items == entity->end() || !items->is_array())
            return;
        for (auto& item : *items)
            if (item.is_object())
                ratings->joinRecord(item);
    });
    return ratings;
}

} // namespace demo
