/*
 * Serves students' learning targets: hours planned for a subject and goal, with the time spent in
 * calls counted toward them. Requests that change a target are checked and parsed first, then
 * alter the list and write the state file under one mutex. Settled calls arrive separately through
 * keep(), which adds their seconds to open targets and remembers which teacher the student talked
 * with. Purchases, bookings and recommended courses come from other handlers, copied at
 * construction and called with the mutex released.
 */
#include "DemoTargets.h"
#include "DemoClock.h"

#include "DemoAreaState.h"
#include "DemoJson.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace demo {

using nlohmann::json;

// Names of their own: the demo service's sources share unity batches.
namespace demo_targets {

constexpr size_t kMaxBriefBytes = 2000;
// Orders of calls remembered as counted, so a settlement told again after a restart is not counted twice.
constexpr size_t kCountedOrdersKept = 1000;
// Targets one student may keep; nobody's targets make room for anybody else's.
constexpr size_t kTargetsPerStudent = 50;
// The most targets one page() answer holds; the offset it returns is where the next request goes
// on.
constexpr int64_t kPageSize = 20;
// Plans and time used are kept in seconds. One hour is also the shortest plan read() accepts.
constexpr int64_t kHour = 3600;
// The hours a student may plan, in seconds.
constexpr int64_t kLongestPlan = 1000 * kHour;
// The two states read() accepts. Teachers get visible targets only, while the owner sees hers in
// either state.
constexpr int64_t kStateVisible = 1;
constexpr int64_t kStateHidden = 2;
// Purchases and bookings looked at for one answer.
constexpr int64_t kLookedAt = 200;

// One student's plan: duration is the time planned and used the time counted so far, both in
// seconds. seed() fills this struct by position, so fields must not be reordered without changing
// it too.
struct Target {
    int64_t id = 0;
    int64_t owner = 0;
    int64_t category = 0;
    int64_t subCategory = 0;
    int64_t duration = 0;
    int64_t used = 0;
    std::string text;
    int64_t state = kStateVisible;
    int64_t created = 0;
    int64_t updated = 0;

    // Worked out on each call rather than stored, so a change of plan can reopen a target: with
    // 36000 used of 36000 it is finished, and raising duration to 72000 makes it open again. A
    // duration of 0 does not count as finished.
    bool finished() const { return duration > 0 && used >= duration; }
};

// The same shape goes to clients and into the state file, so a key renamed here has to be renamed
// in load() as well, and "tid" also in layout().
json targetJson(const Target& t) {
    return {{"uid", t.owner},         {"tid", t.id},     {"category", t.category}, {"subCategory", t.subCategory},
            {"duration", t.duration}, {"used", t.used},  {"text", t.text},         {"ct", t.created},
            {"ut", t.updated},        {"state", t.state}};
}

class Targets : public DemoTargets {
public:
    // The other handlers are copied out of the map here, so they must be registered before this
    // runs. One that is absent stays empty, and the methods that use it then leave out its part of
    // the answer.
    Targets(std::map<std::string, DemoHandler>& handlers, const std::map<std::string, json>& fixtures,
            DemoTargetsOptions options)
        : options_(std::move(options)), file_(options_.stateFile, layout()) {
        if (auto catalogue = fixtures.find("ugc/curriculum/demo_catalogue"); catalogue != fixtures.end()) {
            if (auto list = catalogue->second.find("categories"); list != catalogue->second.end() && list->is_array())
                subjects_ = *list;
            // A course's category2 is the same kind of number as a target's category, which lets
            // keep() match a course call to targets.
            if (auto list = catalogue->second.find("courses"); list != catalogue->second.end() && list->is_array()) {
                for (const auto& course : *list)
                    courseSubjects_[demoInteger(course, "kid", kDemoIds, 0)] =
                        demoInteger(course, "category2", kDemoIds, 0);
            }
        }
        // The purchases and bookings are the courses' and bookings' own answers.
        if (auto found = handlers.find("ugc/curriculum/buylist"); found != handlers.end())
            purchases_ = found->second;
        if (auto found = handlers.find("reserve/my"); found != handlers.end())
            bookings_ = found->second;
        // The recommended courses are the catalogue's course list of the subject and goal.
        if (auto found = handlers.find("ugc/curriculum/banner"); found != handlers.end())
            subjectCourses_ = found->second;
        // Seeding depends on whether a state was loaded, not on whether it holds targets, so a
        // student who deleted all of hers does not get the demo ones back after a restart.
        if (!load())
            seed();
    }

    void keep(const DemoSettledCall& call) override {
        if (call.student <= 0 || call.duration <= 0)
            return;
        std::lock_guard lock(mutex_);
        auto changes = file_.changes();
        // A restart between a call's charge and its rooms' file tells the same order again: counted once.
        if (call.orderId > 0) {
            // A repeated order leaves before anything is changed, so neither its time nor its
            // teacher is recorded again.
            if (std::find(counted_.begin(), counted_.end(), call.orderId) != counted_.end())
                return;
            counted_.push_back(call.orderId);
            changes.put("counted_orders", json(call.orderId));
            // The oldest orders leave the deque and the file in the same set of changes, which
            // keeps the two alike: with 1000 kept, the next order pushes out the first.
            while (counted_.size() > kCountedOrdersKept) {
                changes.erase("counted_orders", std::to_string(counted_.front()));
                counted_.pop_front();
            }
        }
        // 0 means no known subject: the call had no course, or the catalogue has no subject for
        // it. The loop then counts the time toward all the student's open targets.
        const int64_t subject = call.courseId > 0 ? subjectOfCourse(call.courseId) : 0;
        bool changed = false;
        for (auto& t : targets_) {
            if (t.owner != call.student || t.finished())
                continue;
            if (subject != 0 && t.category != subject)
                continue;
            // The sum stops at the plan: with 35000 used of 36000, a call of 3000 seconds leaves
            // 36000 and the target is finished. Each matching open target gets the call's whole
            // duration; it is not shared out between them.
            t.used = std::min(t.duration, t.used + call.duration);
            t.updated = now();
            changes.put("targets", targetJson(t));
            changed = true;
        }
        if (teachersOf_[call.student].insert(call.teacher).second)
            changes.put("teachers", json{{"student", call.student}, {"teacher", call.teacher}});
        // An order that touched no target is written too, otherwise a restart would forget it and
        // the same order could be counted toward a target set later.
        if (changed || call.orderId > 0)
            file_.write(changes);
    }

    DemoReply templ() const {
        json durations = json::array();
        // Sent in seconds, so 5 hours goes out as 18000. These are suggestions: read() takes any
        // whole number of seconds within its bounds.
        for (int64_t hours : {5, 10, 20, 30, 50, 100})
            durations.push_back(hours * kHour);
        return DemoReply::ok({{"ent", {{"items", subjects_}}}, {"ext", {{"durations", durations}}}});
    }

    DemoReply add(const json& body, int64_t mid) {
        if (auto refused = studentOnly(mid))
            return *refused;
        Target t;
        if (auto refused = read(body, t))
            return *refused;
        std::lock_guard lock(mutex_);
        // Counting and adding happen under one lock, so two requests at once cannot both take the
        // last place. Finished and hidden targets count as well.
        const auto own =
            std::count_if(targets_.begin(), targets_.end(), [mid](const Target& x) { return x.owner == mid; });
        if (static_cast<size_t>(own) >= kTargetsPerStudent)
            return DemoReply::error(kRetBadRequest, "目标太多了");
        // The number is taken after the last refusal, and the counter is saved together with the
        // target, so the id of a deleted target is not given out again after a restart.
        t.id = ++lastId_;
        t.owner = mid;
        t.created = t.updated = now();
        targets_.push_back(t);
        file_.write(file_.changes().set("last", lastId_).put("targets", targetJson(t)));
        return DemoReply::ok({{"ent", {{"info", targetJson(t)}}}});
    }

    DemoReply change(const json& body, int64_t mid) {
        if (auto refused = studentOnly(mid))
            return *refused;
        // The request is parsed into a separate target, so a refused one leaves the stored target
        // as it was. The id, owner, creation time and time used are not taken from the request:
        // with 9000 seconds used, cutting the plan to 7200 makes the target finished at once.
        Target fields;
        if (auto refused = read(body, fields))
            return *refused;
        const int64_t id = demoInteger(body, "tid", kDemoIds, 0);
        std::lock_guard lock(mutex_);
        Target* t = find(id);
        if (!t)
            return DemoReply::error(kRetTargetMissing, "目标已删除");
        if (t->owner != mid)
            return DemoReply::error(kRetBadRequest, "只能修改自己的目标");
        t->category = fields.category;
        t->subCategory = fields.subCategory;
        t->duration = fields.duration;
        t->text = std::move(fields.text);
        t->state = fields.state;
        t->updated = now();
        file_.write(file_.changes().put("targets", targetJson(*t)));
        return DemoReply::ok({{"ent", {{"info", targetJson(*t)}}}});
    }

    DemoReply remove(const json& body, int64_t mid) {
        if (auto refused = studentOnly(mid))
            return *refused;
        const int64_t id = demoInteger(body, "tid", kDemoIds, 0);
        std::lock_guard lock(mutex_);
        Target* t = find(id);
        if (!t)
            return DemoReply::error(kRetTargetMissing, "目标已删除");
        if (t->owner != mid)
            return DemoReply::error(kRetBadRequest, "只能删除自己的目标");
        // The owner check has to come before this: t points into the vector and must not be used
        // once elements are erased.
        std::erase_if(targets_, [id](const Target& x) { return x.id == id; });
        file_.write(file_.changes().erase("targets", std::to_string(id)));
        return DemoReply::ok();
    }

    // The owner's purchases of the target's subject, and how many of hers are unfinished, with their people.
    void addPurchases(json& ext, const Target& found) {
        if (!purchases_)
            return;
        // Asked in the owner's name, not the viewer's, so a teacher who opens a student's target
        // gets the student's purchases.
        const DemoReply bought = purchases_({{"owner", found.owner}, {"limit", kLookedAt}}, found.owner);
        const json items = bought.data.value("ent", json::object()).value("items", json::array());
        const json pext = bought.data.value("ext", json::object());
        int64_t unfinished = 0;
        for (const auto& p : items) {
            if (!p.is_object())
                continue;
            // The unfinished count covers purchases of all subjects, whereas buylist below takes
            // only those of the target's subject. A purchase counts when its finflag is 0 and its
            // left value is above 0.
            if (demoInteger(p, "finflag", kDemoCodes, 0) == 0 && demoInteger(p, "left", kDemoSeconds, 0) > 0)
                ++unfinished;
            if (subjectOfCourse(demoInteger(p, "kid", kDemoIds, 0)) == found.category)
                ext["buylist"].push_back(p);
        }
        ext["unfincurricn"] = unfinished;
        // These lists are copied whole, not narrowed to the subject. A list that is missing or not
        // an array leaves the empty one detail() prepared.
        for (const char* key : {"curriculums", "durs", "status"})
            if (auto list = pext.find(key); list != pext.end() && list->is_array())
                ext[key] = *list;
        if (auto list = pext.find("users"); list != pext.end() && list->is_array())
            ext["users"] = *list;
    }

    // The owner's bookings, with their people.
    void addBookings(json& ext, const Target& found) {
        if (!bookings_)
            return;
        const DemoReply booked = bookings_(json::object(), found.owner);
        const json items = booked.data.value("ent", json::object()).value("items", json::array());
        // The bookings request carries no limit, unlike the one for purchases, so the cap is
        // applied while copying.
        for (const auto& slot : items)
            if (slot.is_object() && ext["reservelist"].size() < static_cast<size_t>(kLookedAt))
                ext["reservelist"].push_back(slot);
        // Appended, while addPurchases() replaces the whole users list. That is why detail() calls
        // addPurchases() first; the other way round, the bookings' people would be lost.
        for (const auto& user : booked.data.value("ext", json::object()).value("users", json::array()))
            ext["users"].push_back(user);
    }

    DemoReply detail(const json& body, int64_t mid) {
        if (mid <= 0)
            return DemoReply::error(kRetAccount, "请先登录");
        const int64_t id = demoInteger(body, "tid", kDemoIds, 0);
        // A copy is taken so that the lock can be released: isTeacherOf() locks the same mutex,
        // which is not recursive, and the purchases and bookings handlers are also to run without
        // it.
        std::optional<Target> found;
        {
            std::lock_guard lock(mutex_);
            if (Target* t = find(id))
                found = *t;
        }
        // A viewer who may not see the target gets this same answer below, so the reply does not
        // tell her that it exists.
        if (!found)
            return DemoReply::error(kRetTargetMissing, "目标已删除");
        // Its owner, or one of her teachers while she lets them see it.
        if (found->owner != mid && !(found->state == kStateVisible && isTeacherOf(mid, found->owner)))
            return DemoReply::error(kRetTargetMissing, "目标已删除");

        // All the keys are present from the start, so the answer keeps its shape when there is no
        // purchases or bookings handler.
        json ext = {{"categorys", subjectsOf({found->category})},
                    {"buylist", json::array()},
                    {"reservelist", json::array()},
                    {"users", json::array()},
                    {"curriculums", json::array()},
                    {"durs", json::array()},
                    {"status", json::array()},
                    {"unfincurricn", 0}};
        addPurchases(ext, *found);
        addBookings(ext, *found);
        // The owner is added when neither purchases nor bookings brought her along, so users
        // includes her without listing her a second time.
        std::set<int64_t> listed;
        for (const auto& user : ext["users"])
            listed.insert(demoInteger(user, "id", kDemoIds, 0));
        if (!listed.count(found->owner))
            ext["users"].push_back(person(found->owner));
        return DemoReply::ok({{"ent", {{"info", targetJson(*found)}}}, {"ext", std::move(ext)}});
    }

    // The catalogue's courses of a subject and goal as its course lists give them: with their teachers and the
    // teachers' prices.
    DemoReply recommended(const json& body, int64_t mid) const {
        const int64_t goal = demoInteger(body, "subcategory", kDemoIds, 0);
        // Without a goal, or without a course list handler, the answer is an empty last page
        // rather than an error.
        if (!subjectCourses_ || goal <= 0)
            return DemoReply::ok({{"ent", {{"offset", 0}, {"more", false}, {"items", json::array()}}},
                                  {"ext", {{"users", json::array()}, {"durs", json::array()}}}});
        // The keys change on the way: the request's category and subcategory are the course list's
        // category2 and subcategory2. Paging is left to that handler.
        return subjectCourses_({{"category2", demoInteger(body, "category", kDemoIds, 0)},
                                {"subcategory2", goal},
                                {"offset", demoInteger(body, "offset", kDemoCounts, 0)}},
                               mid);
    }

    // The student's own targets, open ones or finished ones, newest first.
    DemoReply own(const json& body, int64_t mid, bool finished) const {
        if (auto refused = studentOnly(mid))
            return *refused;
        // chosen holds pointers into targets_, so the lock has to stay until page() has turned
        // them into JSON.
        std::lock_guard lock(mutex_);
        std::vector<const Target*> chosen;
        // add() appends, so walking backwards puts new targets first without sorting; change()
        // leaves a target in its place.
        for (auto it = targets_.rbegin(); it != targets_.rend(); ++it)
            if (it->owner == mid && it->finished() == finished)
                chosen.push_back(&*it);
        // The invitation card tells how many people have set targets, not how many targets there are.
        std::set<int64_t> people;
        for (const auto& t : targets_)
            people.insert(t.owner);
        json ext = {{"count", static_cast<int64_t>(people.size())}};
        return page(chosen, body, std::move(ext), false);
    }

    // The visible targets of the teacher's students, newest first.
    DemoReply ofStudents(const json& body, int64_t mid) {
        if (mid <= 0)
            return DemoReply::error(kRetAccount, "请先登录");
        auto account = options_.accounts ? options_.accounts->account(mid) : std::nullopt;
        // An account that cannot be found is refused here, whereas studentOnly() lets it pass.
        if (!account || account->cate != 2)
            return DemoReply::error(kRetBadRequest, "只有老师能看学生目标");
        // The work takes two passes because isTeacherOf() must run without the lock. The first
        // collects the owners of visible targets, each once however many targets she has. The
        // second walks the list afresh and tests the state again, since targets may have been
        // hidden, changed or deleted in between.
        std::set<int64_t> owners;
        {
            std::lock_guard lock(mutex_);
            for (const auto& t : targets_)
                if (t.state == kStateVisible)
                    owners.insert(t.owner);
        }
        std::set<int64_t> students;
        for (int64_t owner : owners)
            if (isTeacherOf(mid, owner))
                students.insert(owner);
        std::lock_guard lock(mutex_);
        std::vector<const Target*> chosen;
        for (auto it = targets_.rbegin(); it != targets_.rend(); ++it)
            if (it->state == kStateVisible && students.count(it->owner))
                chosen.push_back(&*it);
        return page(chosen, body, json::object(), true);
    }

private:
    int64_t now() const { return demoWallSeconds(options_.now); }

    // Gives the refusal for the caller to return, or nothing when the request may go on. Only a
    // known account whose cate is not 1 is refused as not a student; an account that is not found
    // passes.
    std::optional<DemoReply> studentOnly(int64_t mid) const {
        if (mid <= 0)
            return DemoReply::error(kRetAccount, "请先登录");
        auto account = options_.accounts ? options_.accounts->account(mid) : std::nullopt;
        if (account && account->cate != 1)
            return DemoReply::error(kRetBadRequest, "只有学生能制定目标");
        return std::nullopt;
    }

    // The subject, goal, hours, explanation and status of a request; the refusal when one is out of range.
    std::optional<DemoReply> read(const json& body, Target& t) const {
        // Fields are filled in as they are checked, so after a refusal t may be half filled and
        // callers must drop it. The request spells the key "subcategory", while stored targets and
        // replies use "subCategory".
        t.category = demoInteger(body, "category", kDemoIds, 0);
        t.subCategory = demoInteger(body, "subcategory", kDemoIds, 0);
        if (!hasGoal(t.category, t.subCategory))
            return DemoReply::error(kRetBadRequest, "请选择目标");
        // Read unclamped: an hour count out of its range is refused, never taken as the nearest bound.
        if (!body.contains("duration"))
            return DemoReply::error(kRetBadRequest, "请选择时长");
        const auto duration = demoInteger(body, "duration", kDemoWholeNumbers);
        // Both bounds are allowed: 3600 and 3600000 seconds pass, 3599 and 3600001 are refused.
        if (!duration || *duration < kHour || *duration > kLongestPlan)
            return DemoReply::error(kRetBadRequest, "目标时长不正确");
        t.duration = *duration;
        // A request without a text gets an empty explanation; only a text that demoText() does not
        // return is refused.
        const auto text = body.contains("text") ? demoText(body, "text", kMaxBriefBytes) : std::string();
        if (!text)
            return DemoReply::error(kRetBadRequest, "说明太长了");
        t.text = *text;
        // The fallback is visible, and change() stores it as well, so a request must carry the
        // state to keep a target hidden.
        t.state = demoInteger(body, "state", kDemoCodes, kStateVisible);
        if (t.state != kStateVisible && t.state != kStateHidden)
            return DemoReply::error(kRetBadRequest, "请求格式错误");
        return std::nullopt;
    }

    // The goal has to belong to the subject it is sent with: csid is compared only inside subjects
    // whose ccid matches. With no catalogue loaded nothing matches, so add() and change() refuse
    // every target.
    bool hasGoal(int64_t category, int64_t subCategory) const {
        for (const auto& subject : subjects_) {
            if (demoInteger(subject, "ccid", kDemoIds, 0) != category)
                continue;
            for (const auto& goal : subject.value("subCategorys", json::array()))
                if (demoInteger(goal, "csid", kDemoIds, 0) == subCategory)
                    return true;
        }
        return false;
    }

    // Returns whole catalogue entries in the catalogue's order. An id the catalogue lacks is
    // simply left out.
    json subjectsOf(const std::set<int64_t>& ids) const {
        json list = json::array();
        for (const auto& subject : subjects_)
            if (ids.count(demoInteger(subject, "ccid", kDemoIds, 0)))
                list.push_back(subject);
        return list;
    }

    int64_t subjectOfCourse(int64_t courseId) const {
        auto it = courseSubjects_.find(courseId);
        return it == courseSubjects_.end() ? 0 : it->second;
    }

    // A teacher's student: talked with her, bought one of her courses or booked her. Without the lock held.
    bool isTeacherOf(int64_t teacher, int64_t student) {
        {
            // Pairs remembered from calls are tried first, as they need no other handler. The
            // block ends the lock before the handlers below are called.
            std::lock_guard lock(mutex_);
            if (auto it = teachersOf_.find(student); it != teachersOf_.end() && it->second.count(teacher))
                return true;
        }
        if (purchases_) {
            // Asked in the student's name. The limit means that a course bought from the teacher
            // counts only if it is among the purchases this one answer returns.
            const DemoReply bought = purchases_({{"owner", student}, {"limit", kLookedAt}}, student);
            for (const auto& p : bought.data.value("ent", json::object()).value("items", json::array()))
                if (p.is_object() && demoInteger(p, "uid", kDemoIds, 0) == teacher)
                    return true;
        }
        if (bookings_) {
            const DemoReply booked = bookings_(json::object(), student);
            for (const auto& slot : booked.data.value("ent", json::object()).value("items", json::array()))
                if (slot.is_object() && demoInteger(slot, "uid", kDemoIds, 0) == teacher)
                    return true;
        }
        return false;
    }

    json person(int64_t mid) const { return demoPerson(options_.accounts, mid); }

    // Called with the lock held.
    DemoReply page(const std::vector<const Target*>& chosen, const json& body, json ext, bool withOwners) const {
        const int64_t offset = demoInteger(body, "offset", kDemoCounts, 0);
        json items = json::array();
        std::set<int64_t> subjects;
        std::set<int64_t> owners;
        // An offset beyond the end is cut to the list's size, which gives an empty page with more
        // false. With 45 targets, offset 0 returns 20, next 20 and more true; offset 40 returns
        // the last 5, next 45 and more false.
        const auto first = static_cast<size_t>(std::min<int64_t>(offset, static_cast<int64_t>(chosen.size())));
        for (size_t i = first; i < chosen.size() && static_cast<int64_t>(items.size()) < kPageSize; ++i) {
            items.push_back(targetJson(*chosen[i]));
            // Gathered from this page's targets alone, so the subjects and people sent along match
            // the items shown.
            subjects.insert(chosen[i]->category);
            owners.insert(chosen[i]->owner);
        }
        const int64_t next = static_cast<int64_t>(first + items.size());
        ext["categorys"] = subjectsOf(subjects);
        if (withOwners) {
            json users = json::array();
            for (int64_t owner : owners)
                users.push_back(person(owner));
            ext["users"] = std::move(users);
        }
        return DemoReply::ok(
            {{"ent",
              {{"offset", next}, {"more", next < static_cast<int64_t>(chosen.size())}, {"items", std::move(items)}}},
             {"ext", std::move(ext)}});
    }

    // The pointer leads into targets_: use it only while the lock is held and before anything is
    // added or erased. An unknown id, such as the 0 read from a request without "tid", gives null.
    Target* find(int64_t id) {
        auto it = std::find_if(targets_.begin(), targets_.end(), [id](const Target& t) { return t.id == id; });
        return it == targets_.end() ? nullptr : &*it;
    }

    // A new state: the demo student has an open target (a long explanation, some time spent) and a finished one.
    void seed() {
        const auto student = options_.accounts
                                 ? options_.accounts->phoneAccount(DemoAccounts::kDemoArea, DemoAccounts::kDemoPhone, 1)
                                 : std::nullopt;
        // Without the demo account nothing is seeded, and the target list starts empty.
        if (!student)
            return;
        const int64_t at = now();
        // Time used equals the plan, so finished() holds from the start.
        Target finished{++lastId_,
                        student->mid,
                        2,
                        21,
                        10 * kHour,
                        10 * kHour,
                        "Read simple words on my own.",
                        kStateVisible,
                        at - 40 * 86400,
                        at - 5 * 86400};
        // 9000 of 72000 seconds are used, which is 2.5 of 20 hours. It has the higher id and goes
        // last in the list, so it counts as the newer one.
        Target open{++lastId_,
                    student->mid,
                    1,
                    11,
                    20 * kHour,
                    9000,
                    "I want to talk with my classmates about school, food and games in English. I am shy when I "
                    "speak, so I need a patient teacher who corrects my pronunciation and helps me make longer "
                    "sentences. 我想在暑假前能用英语介绍自己的家人和爱好。",
                    kStateVisible,
                    at - 3 * 86400,
                    at - 3600};
        targets_ = {finished, open};
        std::lock_guard lock(mutex_);
        file_.write(
            file_.changes().set("last", lastId_).put("targets", targetJson(finished)).put("targets", targetJson(open)));
    }

    // False means there was no state to read, which makes the constructor seed one. Entries that
    // are not objects, or have no positive id and owner, are skipped without failing the rest.
    bool load() {
        auto state = file_.load();
        if (!state)
            return false;
        lastId_ = demoInteger(*state, "last", kDemoIds, 0);
        if (auto list = state->find("targets"); list != state->end() && list->is_array())
            for (const auto& entry : *list) {
                if (!entry.is_object())
                    continue;
                Target t;
                t.id = demoInteger(entry, "tid", kDemoIds, 0);
                t.owner = demoInteger(entry, "uid", kDemoIds, 0);
                if (t.id <= 0 || t.owner <= 0)
                    continue;
                t.category = demoInteger(entry, "category", kDemoIds, 0);
                t.subCategory = demoInteger(entry, "subCategory", kDemoIds, 0);
                t.duration = demoInteger(entry, "duration", DemoRange{0, kLongestPlan}, 0);
                t.used = demoInteger(entry, "used", DemoRange{0, kLongestPlan}, 0);
                t.text = entry.value("text", json("")).is_string() ? entry["text"].get<std::string>() : "";
                t.state = demoInteger(entry, "state", kDemoCodes, kStateVisible);
                t.created = demoInteger(entry, "ct", kDemoStamps, 0);
                t.updated = demoInteger(entry, "ut", kDemoStamps, 0);
                // The counter is raised to the highest id found, so a saved "last" that is too low
                // cannot lead to the same id twice.
                lastId_ = std::max(lastId_, t.id);
                targets_.push_back(std::move(t));
            }
        // Kept in the file's order, because keep() treats the front of the deque as the oldest
        // order.
        if (auto orders = state->find("counted_orders"); orders != state->end() && orders->is_array())
            for (const auto& order : *orders)
                if (order.is_number_integer() && counted_.size() < kCountedOrdersKept)
                    counted_.push_back(order.get<int64_t>());
        if (auto pairs = state->find("teachers"); pairs != state->end() && pairs->is_array())
            for (const auto& pair : *pairs)
                if (pair.is_object())
                    teachersOf_[demoInteger(pair, "student", kDemoIds, 0)].insert(
                        demoInteger(pair, "teacher", kDemoIds, 0));
        return true;
    }

    // Targets by id, the students' teachers by the pair, the orders counted by their number.
    static DemoAreaLayout layout() {
        DemoAreaLayout layout;
        layout.lists["targets"] = DemoAreaLayout::byNumber("tid");
        // Student 12 with teacher 34 gives "12:34"; the colon keeps that pair apart from student 1
        // with teacher 234.
        layout.lists["teachers"] = [](const json& pair) -> std::optional<std::string> {
            if (!pair.is_object())
                return std::nullopt;
            return std::to_string(demoInteger(pair, "student", kDemoIds, 0)) + ":" +
                   std::to_string(demoInteger(pair, "teacher", kDemoIds, 0));
        };
        // This must stay the same text keep() passes to erase() when it drops an old order.
        layout.lists["counted_orders"] = [](const json& order) -> std::optional<std::string> {
            if (!order.is_number_integer())
                return std::nullopt;
            return std::to_string(order.get<int64_t>());
        };
        return layout;
    }

    // Must be declared before file_: members are initialised in the order of declaration, and
    // file_ is built from options_.stateFile.
    DemoTargetsOptions options_;
    DemoAreaState file_;
    json subjects_ = json::array();
    std::map<int64_t, int64_t> courseSubjects_;
    DemoHandler purchases_;
    DemoHandler bookings_;
    DemoHandler subjectCourses_;
    // Guards targets_, teachersOf_, counted_ and lastId_. The catalogue data and the copied
    // handlers are set in the constructor and only read afterwards, so they need no lock. Mutable
    // because own() is const and locks it.
    mutable std::mutex mutex_;
    std::vector<Target> targets_;
    // Student id to the teachers she had settled calls with. Purchases and bookings are not stored
    // here; isTeacherOf() asks for them each time.
    std::map<int64_t, std::set<int64_t>> teachersOf_;
    // The orders of the calls already counted, the most recent.
    std::deque<int64_t> counted_;
    int64_t lastId_ = 0;
};

} // namespace demo_targets

std::shared_ptr<DemoTargets> installTargetHandlers(std::map<std::string, DemoHandler>& handlers,
                                                   const std::map<std::string, json>& fixtures,
                                                   DemoTargetsOptions options) {
    using demo_targets::Targets;
    // Each handler below holds a share of this object, so it lives as long as any of them or the
    // returned pointer does.
    auto targets = std::make_shared<Targets>(handlers, fixtures, std::move(options));
    handlers["ugc/target/template"] = [targets](const json&, int64_t) { return targets->templ(); };
    handlers["ugc/target/add"] = [targets](const json& body, int64_t mid) { return targets->add(body, mid); };
    handlers["ugc/target/change"] = [targets](const json& body, int64_t mid) { return targets->change(body, mid); };
    handlers["ugc/target/delete"] = [targets](const json& body, int64_t mid) { return targets->remove(body, mid); };
    handlers["ugc/target/detail"] = [targets](const json& body, int64_t mid) { return targets->detail(body, mid); };
    handlers["ugc/target/uid/list/v2"] = [targets](const json& body, int64_t mid) {
        return targets->own(body, mid, false);
    };
    handlers["ugc/target/uid/finish/list"] = [targets](const json& body, int64_t mid) {
        return targets->own(body, mid, true);
    };
    handlers["ugc/curriculum/target/list"] = [targets](const json& body, int64_t mid) {
        return targets->recommended(body, mid);
    };
    handlers["ugc/target/cate/list"] = [targets](const json& body, int64_t mid) {
        return targets->ofStudents(body, mid);
    };
    return targets;
}

} // namespace demo
