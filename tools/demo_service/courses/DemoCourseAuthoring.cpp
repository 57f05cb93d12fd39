/*
 * Lets teachers create and change courses, and keeps the results in a stored book. A request goes
 * through Authoring, which checks who is asking and then the sent values, hands the result to
 * DemoCourseBook, and answers with the course as the detail handler now shows it. The book holds
 * new courses and changes to catalogue courses in one list, told apart by a "made" flag, and
 * merged() lays them over the catalogue. Its mutex guards that state, and writes reach storage
 * before memory. The detail handler must be installed first.
 */
#include "DemoCourseAuthoring.h"
#include "DemoClock.h"
#include "DemoJson.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <stdexcept>
#include <utility>
#include <variant>

namespace demo {

using nlohmann::json;

// Names of their own: the demo service's sources share unity batches.
namespace demo_authoring {

constexpr char kCatalogueFixture[] = "ugc/curriculum/demo_catalogue";
constexpr int kRetCourseGone = 2;
constexpr int kRetRefused = 3;
// The lowest id a new course can get; later ones follow the highest id handed out.
constexpr int64_t kFirstCourseId = 9001;
// Limits count bytes, not characters: 240 bytes hold 80 Chinese characters of three UTF-8 bytes
// each.
constexpr size_t kMaxTitleBytes = 240;
constexpr size_t kMaxTextBytes = 20000;
constexpr size_t kMaxAddressBytes = 2048;
// The form's photo grid: at least 6 photos to save, at most 500 in the grid.
constexpr size_t kMinPictures = 6;
constexpr size_t kMaxPictures = 500;
// The form's price is whole yuan, sent as cents.
constexpr int64_t kCentsPerYuan = 100;
// In cents, so 999,999,999 yuan; the largest whole-yuan price accepted.
constexpr int64_t kMaxPrice = 99'999'999'900;
// A closed list, not a range: 5400 lies between two entries and is refused.
const std::set<int64_t> kDurations = {1800, 3600, 7200, 10800, 14400, 18000, 36000, 54000, 72000, 108000, 216000};

const json& arrayIn(const json& object, const char* key) {
    static const json empty = json::array();
    auto it = object.is_object() ? object.find(key) : object.end();
    return it != object.end() && it->is_array() ? *it : empty;
}

// Text of nothing but spaces, tabs and line breaks counts as missing. Other text is returned as
// sent, without trimming.
std::optional<std::string> textIn(const json& body, const char* key, size_t maxBytes) {
    auto text = demoText(body, key, maxBytes);
    if (!text || text->find_first_not_of(" \t\r\n") == std::string::npos)
        return std::nullopt;
    return text;
}

using PictureCheck = std::function<std::optional<std::string>(const std::string& url)>;

DemoReply outOfRange() {
    return DemoReply::error(kRetBadRequest, "课程信息不完整或超出范围");
}

// The values a create or change sends, checked; the refusal when any is missing or out of its range.
std::variant<json, DemoReply> checkedValues(const json& body, const json& catalogue, const PictureCheck& picture) {
    // All fields are read before any is judged, and nothing is stored here, so a refusal leaves no
    // trace.
    auto title = textIn(body, "title", kMaxTitleBytes);
    auto text = textIn(body, "text", kMaxTextBytes);
    auto duration = demoInteger(body, "duration", kDemoWholeNumbers);
    // Read unclamped: a price past its range is refused, never taken as the bound.
    auto price = demoInteger(body, "price", kDemoWholeNumbers);
    // Turns a bad price into a missing one, so the test below handles both. 9900 (99 yuan) passes;
    // 50 is below one yuan and 9950 is not whole yuan, so both are refused.
    if (price && (*price < kCentsPerYuan || *price > kMaxPrice || *price % kCentsPerYuan != 0))
        price.reset();
    auto subject = demoInteger(body, "category2", kDemoIds);
    auto subSubject = demoInteger(body, "subcategory2", kDemoIds);
    auto pictures = body.find("pictures");
    if (!title || !text || !duration || !kDurations.count(*duration) || !price || !subject || !subSubject ||
        pictures == body.end() || !pictures->is_array())
        return outOfRange();
    // The picture counts have messages of their own, since the user can act on them; the other
    // range failures share one reply.
    if (pictures->size() < kMinPictures)
        return DemoReply::error(kRetBadRequest, "请至少添加6张图片");
    if (pictures->size() > kMaxPictures)
        return DemoReply::error(kRetBadRequest, "课程最多添加500张图片");
    const auto& categories = arrayIn(catalogue, "categories");
    // The ids must exist in the catalogue's own choices; being in the number range is not enough.
    auto category = std::find_if(categories.begin(), categories.end(),
                                 [&](const json& c) { return demoInteger(c, "ccid", kDemoIds, 0) == *subject; });
    if (category == categories.end())
        return outOfRange();
    // Searched only within the chosen subject, so a sub-subject that belongs to another subject is
    // refused even though its id exists.
    const auto& subs = arrayIn(*category, "subCategorys");
    if (std::none_of(subs.begin(), subs.end(),
                     [&](const json& s) { return demoInteger(s, "csid", kDemoIds, 0) == *subSubject; }))
        return outOfRange();
    json kept = json::array();
    for (const auto& item : *pictures) {
        // Both sizes of each picture are required; one incomplete entry refuses the whole course
        // instead of being dropped.
        const auto tiny = item.is_object() ? demoText(item, "tiny", kMaxAddressBytes) : std::nullopt;
        const auto origin = item.is_object() ? demoText(item, "origin", kMaxAddressBytes) : std::nullopt;
        if (!tiny || !origin)
            return outOfRange();
        // Only this service's own pictures: every student's phone loads what a course shows.
        auto keptTiny = picture ? picture(*tiny) : std::nullopt;
        // Without a check function both results stay empty and the picture is refused. What gets
        // kept is the address the check returns, not the one that was sent.
        auto keptOrigin = picture ? picture(*origin) : std::nullopt;
        if (!keptTiny || !keptOrigin)
            return DemoReply::error(kRetBadRequest, "图片地址不正确");
        kept.push_back({{"tiny", *keptTiny}, {"origin", *keptOrigin}});
    }
    // Builds a new object from the checked fields only, so a uid, score or "made" in the request
    // never reaches the book. The sub-subject changes spelling here, from "subcategory2" to
    // "subCategory2".
    return json{{"title", *title},
                {"text", *text},
                {"duration", *duration},
                {"price", *price},
                {"category2", *subject},
                {"subCategory2", *subSubject},
                {"pictures", std::move(kept)}};
}

// Names the stored list "courses" and its numeric key, kid; the name must match the one used when
// loading and writing.
DemoAreaLayout bookLayout() {
    DemoAreaLayout layout;
    layout.lists["courses"] = DemoAreaLayout::byNumber("kid");
    return layout;
}

// Gives 0 when there is no readable id, which the constructor treats as an entry to skip.
int64_t kidOf(const json& course) {
    return demoInteger(course, "kid", kDemoIds, 0);
}

} // namespace demo_authoring

// Restores the book from its stored state: the courses, the count per teacher and the last id.
DemoCourseBook::DemoCourseBook(std::filesystem::path stateFile, size_t maxPerTeacher)
    : area_(std::move(stateFile), demo_authoring::bookLayout()), maxPerTeacher_(maxPerTeacher) {
    // An unreadable state (or earlier file) throws and is left as it is.
    auto state = area_.load();
    if (!state)
        return;
    for (const auto& course : demo_authoring::arrayIn(*state, "courses")) {
        if (!course.is_object() || demo_authoring::kidOf(course) <= 0)
            continue;
        json kept = course;
        Entry entry;
        // On disk the flag sits inside the course; in memory it moves to the entry, so readers of
        // the course do not see it. stored() reverses this.
        entry.made = kept.value("made", false) == true;
        kept.erase("made");
        if (entry.made) {
            // Rebuilt from the courses themselves, so the limit per teacher still holds after a
            // restart. Changed catalogue courses do not count towards it.
            ++madeBy_[demoInteger(kept, "uid", kDemoIds, 0)];
            // Only made courses raise the last id; a changed catalogue course keeps an id this
            // book did not hand out.
            lastId_ = std::max(lastId_, demo_authoring::kidOf(kept));
        }
        entry.course = std::make_shared<const json>(std::move(kept));
        courses_.push_back(std::move(entry));
    }
    // Newest first: ids are handed out in order.
    std::stable_sort(courses_.begin(), courses_.end(), [](const Entry& a, const Entry& b) {
        return demo_authoring::kidOf(*a.course) > demo_authoring::kidOf(*b.course);
    });
    // The stored value may be higher than the id of any course still in the list; taking the
    // larger of the two avoids handing out an id twice.
    lastId_ = std::max(lastId_, demoInteger(*state, "lastId", kDemoIds, 0));
}

json DemoCourseBook::stored(const Entry& entry) {
    json out = *entry.course;
    out["made"] = entry.made;
    return out;
}

// Puts the teachers' new courses first, then the catalogue in its own order with changes applied.
// A change whose id is not in the given catalogue adds nothing. The results are shared const
// objects, so callers can go on reading them after the lock is released.
std::vector<DemoCourseBook::Course> DemoCourseBook::merged(const json& catalogueCourses) const {
    std::lock_guard lock(mutex_);
    // Plain pointers into the entries, valid because the lock is held until the function returns.
    std::map<int64_t, const json*> changed;
    std::vector<Course> all;
    for (const auto& entry : courses_) {
        if (entry.made)
            all.push_back(entry.course);
        else
            changed[demo_authoring::kidOf(*entry.course)] = entry.course.get();
    }
    if (catalogueCourses.is_array())
        for (const auto& entry : catalogueCourses) {
            auto it = changed.find(demo_authoring::kidOf(entry));
            if (it == changed.end()) {
                all.push_back(std::make_shared<const json>(entry));
                continue;
            }
            // The catalogue's own fields (teachers, scores) stay; the teacher's values replace theirs.
            json course = entry;
            // Replaces whole top-level values: a changed "pictures" takes the place of the old
            // array and is not merged with it.
            course.update(*it->second);
            all.push_back(std::make_shared<const json>(std::move(course)));
        }
    return all;
}

// Newest first, because add() inserts at the front and the constructor sorts by falling id.
std::vector<int64_t> DemoCourseBook::newCourseIds() const {
    std::lock_guard lock(mutex_);
    std::vector<int64_t> ids;
    for (const auto& entry : courses_)
        if (entry.made)
            ids.push_back(demo_authoring::kidOf(*entry.course));
    return ids;
}

// Grows by one with each successful add or keep, so a caller can tell whether a merged list it
// holds is out of date. It says nothing about failed writes.
uint64_t DemoCourseBook::version() const {
    std::lock_guard lock(mutex_);
    return version_;
}

// Holds the lock from the limit check to the insertion, so two requests at once can neither get
// the same id nor both take a teacher's last place.
DemoCourseBook::Added DemoCourseBook::add(json course, int64_t teacher) {
    std::lock_guard lock(mutex_);
    if (auto made = madeBy_.find(teacher); made != madeBy_.end() && made->second >= maxPerTeacher_)
        return {0, true};
    // With nothing made yet this is 9001, then 9002 and so on.
    const int64_t kid = std::max(lastId_ + 1, demo_authoring::kFirstCourseId);
    course["kid"] = kid;
    course.erase("made");
    Entry entry{std::make_shared<const json>(std::move(course)), true};
    // Storage comes first: if the write fails, the last id, the list and the count are unchanged,
    // and the same id is tried next time. The new last id and the course go into one set of
    // changes.
    if (!area_.write(area_.changes().set("lastId", kid).put("courses", stored(entry))))
        return {};
    lastId_ = kid;
    courses_.insert(courses_.begin(), std::move(entry));
    ++madeBy_[teacher];
    ++version_;
    return {kid, false};
}

// Takes a partial course: the given values are laid over what the book already holds for that id,
// so fields that are not sent survive. An id new to the book is stored as a change to a catalogue
// course.
bool DemoCourseBook::keep(const json& course) {
    std::lock_guard lock(mutex_);
    const int64_t kid = demo_authoring::kidOf(course);
    auto it = std::find_if(courses_.begin(), courses_.end(),
                           [&](const Entry& e) { return demo_authoring::kidOf(*e.course) == kid; });
    json changed = it != courses_.end() ? *it->course : json::object();
    changed.update(course);
    changed.erase("made");
    // The flag is carried over from the existing entry and never taken from the caller; losing it
    // would drop a teacher's new course from merged(), as it is not in the catalogue.
    Entry entry{std::make_shared<const json>(std::move(changed)), it != courses_.end() && it->made};
    if (!area_.write(area_.changes().put("courses", stored(entry)))) {
        spdlog::warn("demo courses: cannot keep the change of course {}", kid);
        return false;
    }
    // Replaced in place, so a changed course keeps its position. Lists handed out earlier still
    // point at the old object, which is not altered.
    if (it != courses_.end())
        *it = std::move(entry);
    else
        courses_.push_back(std::move(entry));
    ++version_;
    return true;
}

namespace demo_authoring {

// What the authoring paths read: the catalogue's choices, the accounts, the course book and the detail as shown.
struct Authoring {
    // Held by reference, so the map must outlive the two handlers.
    const std::map<std::string, json>& fixtures;
    std::shared_ptr<DemoCourseBook> book;
    // Not owned and may be null; then nobody counts as a teacher, and both paths refuse.
    DemoAccounts* accounts;
    DemoWallClock now;
    DemoHandler detail;
    PictureCheck picture;

    const json& catalogue() const {
        static const json empty = json::object();
        auto it = fixtures.find(kCatalogueFixture);
        return it != fixtures.end() && it->second.is_object() ? it->second : empty;
    }

    // Gives the person's entry for the reply as well as the permission: empty for an unknown
    // account or one whose cate is not 2.
    std::optional<json> teacher(int64_t mid) const {
        auto account = accounts ? accounts->account(mid) : std::nullopt;
        if (!account || account->cate != 2)
            return std::nullopt;
        return demoPerson(*account);
    }

    // Without a detail handler every course counts as gone, so changes are refused.
    DemoReply shown(int64_t kid, int64_t mid) const {
        return detail ? detail({{"kid", kid}}, mid) : DemoReply::error(kRetCourseGone, "");
    }

    // Reads the course again after saving, so the reply shows it the way the course page does. If
    // that read fails, the reply is still a success, with info null, because the course has been
    // saved.
    DemoReply reply(int64_t kid, int64_t mid, const json& person) const {
        const DemoReply course = shown(kid, mid);
        json info = course.ret == 1 ? course.data.value("ent", json::object()).value("info", json::object()) : json();
        return DemoReply::ok({{"ent", {{"info", info}}}, {"ext", {{"users", json::array({person})}}}});
    }

    DemoReply add(const json& body, int64_t mid) const {
        auto person = mid != 0 ? teacher(mid) : std::nullopt;
        // Two codes under one message: the account code for id 0, the refusal code for a signed-in
        // user who is not a teacher.
        if (!person)
            return DemoReply::error(mid == 0 ? kRetAccount : kRetRefused, "只有老师可以创建课程");
        auto values = checkedValues(body, catalogue(), picture);
        // The variant holds either the checked values or a finished refusal, which is passed on as
        // it is.
        if (auto* refused = std::get_if<DemoReply>(&values))
            return *refused;
        json course = std::get<json>(std::move(values));
        // Fields the service sets itself. uid and ctype 0 matter later: change() accepts only a
        // course of type 0 whose uid is the person asking.
        course.update({{"uid", mid},
                       {"ctype", 0},
                       {"ct", demoWallSeconds(now)},
                       {"normalPrice", 0},
                       {"period", 0},
                       {"scorecn", 0},
                       {"score", 0},
                       {"sell", 0},
                       {"disp", 2},
                       {"shut", false},
                       {"full", false},
                       {"banner", 0},
                       {"uids", json::array({mid})}});
        // The two failures are told apart: full means the teacher's limit was reached, while id 0
        // without it means the write failed.
        const auto added = book->add(std::move(course), mid);
        if (added.full)
            return DemoReply::error(kRetBadRequest, "课程太多了");
        if (added.kid == 0)
            return DemoReply::error(kRetBadRequest, "保存失败，请稍后再试");
        return reply(added.kid, mid, *person);
    }

    DemoReply change(const json& body, int64_t mid) const {
        if (mid == 0)
            return DemoReply::error(kRetAccount, "请先登录");
        const int64_t kid = demoInteger(body, "kid", kDemoIds, 0);
        // Read as this user sees it, before her rights are checked, so a course that cannot be
        // shown is reported as gone and not as someone else's.
        const DemoReply current = shown(kid, mid);
        if (current.ret != 1)
            return DemoReply::error(kRetCourseGone, "该课程已下架");
        const json info = current.data.value("ent", json::object()).value("info", json::object());
        auto person = teacher(mid);
        // A missing ctype falls back to -1, not 0, so a course whose type cannot be read is not
        // open to change.
        if (!person || demoInteger(info, "ctype", kDemoWholeNumbers, -1) != 0 ||
            demoInteger(info, "uid", kDemoIds, 0) != mid)
            return DemoReply::error(kRetRefused, "只能管理自己的课程");
        auto values = checkedValues(body, catalogue(), picture);
        if (auto* refused = std::get_if<DemoReply>(&values))
            return *refused;
        json course = std::get<json>(std::move(values));
        // Only the form's values and the id are passed on, so the creation time, sales and scores
        // stay as they were.
        course["kid"] = kid;
        if (!book->keep(course))
            return DemoReply::error(kRetBadRequest, "保存失败，请稍后再试");
        return reply(kid, mid, *person);
    }
};

} // namespace demo_authoring

void installCourseAuthoringHandlers(std::map<std::string, DemoHandler>& handlers,
                                    const std::map<std::string, json>& fixtures,
                                    const std::shared_ptr<DemoCourseBook>& book, DemoAccounts* accounts,
                                    DemoWallClock now,
                                    std::function<std::optional<std::string>(const std::string&)> picture) {
    // Copied at installation; a handler put under this path afterwards is not the one used for
    // checks and replies.
    auto detail = handlers.find("ugc/curriculum/detail");
    auto authoring = std::make_shared<const demo_authoring::Authoring>(
        demo_authoring::Authoring{fixtures, book, accounts, std::move(now),
                                  detail != handlers.end() ? detail->second : DemoHandler(), std::move(picture)});
    using Answer = DemoReply (demo_authoring::Authoring::*)(const json& body, int64_t mid) const;
    const std::pair<const char*, Answer> table[] = {{"ugc/curriculum/add", &demo_authoring::Authoring::add},
                                                    {"ugc/curriculum/change", &demo_authoring::Authoring::change}};
    // Both handlers share one const Authoring and keep it alive; what changes between requests
    // lives in the book.
    for (const auto& [path, entry] : table)
        handlers[path] = [authoring, answer = entry](const json& body, int64_t mid) {
            return ((*authoring).*answer)(body, mid);
        };
}
} // namespace demo
