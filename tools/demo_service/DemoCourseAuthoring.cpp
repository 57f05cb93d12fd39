/*
 * Lets teacher accounts create and change courses, and keeps the results in a JSON file that is
 * laid over the catalogue's courses. A request passes the account and value checks, goes into
 * DemoCourseBook::keep, and is answered by calling the detail handler, which must therefore be
 * registered before these handlers are installed. The book holds two kinds of entry in one list:
 * courses marked "made", which merged adds to the catalogue, and overlays, whose fields replace
 * those of the catalogue course with the same kid. The list and the last id are shared between
 * requests under one mutex.
 */
#include "DemoCourseAuthoring.h"
#include "DemoClock.h"
#include "DemoJson.h"

#include "platform/Files.h"
#include "platform/Json.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <stdexcept>

namespace demo {

using nlohmann::json;

// Names of their own: the demo service's sources share unity batches.
namespace demo_authoring {

constexpr char kCatalogueFixture[] = "ugc/curriculum/demo_catalogue";
constexpr int kRetCourseGone = 2;
constexpr int kRetRefused = 3;
// Lowest id handed out for a created course; nextCourseId counts up from here.
constexpr int64_t kFirstCourseId = 9001;
constexpr size_t kMaxTitleBytes = 240;
constexpr size_t kMaxTextBytes = 20000;
constexpr size_t kMaxAddressBytes = 2048;
constexpr size_t kMaxPictures = 500;
constexpr int64_t kMaxPrice = 99'999'999'900;
// A duration must equal one of these values, not just lie between them: 3600 passes, 5400 is
// refused.
const std::set<int64_t> kDurations = {1800, 3600, 7200, 10800, 14400, 18000, 36000, 54000, 72000, 108000, 216000};

// Returns a reference, either into the given object or to one shared empty array, so callers can
// loop without checking for a missing or mistyped member. The object must outlive the result.
const json& arrayIn(const json& object, const char* key) {
    static const json empty = json::array();
    auto it = object.is_object() ? object.find(key) : object.end();
    return it != object.end() && it->is_array() ? *it : empty;
}

// Text made up only of blanks counts as missing. Text that passes is returned untrimmed, with its
// outer blanks kept.
std::optional<std::string> textIn(const json& body, const char* key, size_t maxBytes) {
    auto text = demoText(body, key, maxBytes);
    if (!text || text->find_first_not_of(" \t\r\n") == std::string::npos)
        return std::nullopt;
    return text;
}

bool isWebAddress(const json& value) {
    if (!value.is_string())
        return false;
    const auto& text = value.get_ref<const std::string&>();
    // rfind with position 0 can match only at the start, so this is a prefix test that doesn't
    // search the rest of the string. It is case-sensitive.
    return text.size() <= kMaxAddressBytes && (text.rfind("https://", 0) == 0 || text.rfind("http://", 0) == 0);
}

// The values a create or change sends, checked; nothing when any is missing or out of its range.
std::optional<json> checkedValues(const json& body, const json& catalogue) {
    auto title = textIn(body, "title", kMaxTitleBytes);
    auto text = textIn(body, "text", kMaxTextBytes);
    auto duration = demoInteger(body, "duration", kDemoWholeNumbers);
    // Read unclamped: a price past its range is refused, never taken as the bound.
    auto price = demoInteger(body, "price", kDemoWholeNumbers);
    // Clearing the price lets the combined check below refuse it together with the missing values.
    // Both bounds are allowed: 1 passes, 0 does not.
    if (price && (*price < 1 || *price > kMaxPrice))
        price.reset();
    auto subject = demoInteger(body, "category2", kDemoIds);
    auto subSubject = demoInteger(body, "subcategory2", kDemoIds);
    auto pictures = body.find("pictures");
    if (!title || !text || !duration || !kDurations.count(*duration) || !price || !subject || !subSubject ||
        pictures == body.end() || !pictures->is_array() || pictures->empty() || pictures->size() > kMaxPictures)
        return std::nullopt;
    const auto& categories = arrayIn(catalogue, "categories");
    // The subject must be one the catalogue offers, and the sub-subject is then looked up only
    // inside that subject. A valid csid from another category is refused.
    auto category = std::find_if(categories.begin(), categories.end(),
                                 [&](const json& c) { return demoInteger(c, "ccid", kDemoIds, 0) == *subject; });
    if (category == categories.end())
        return std::nullopt;
    const auto& subs = arrayIn(*category, "subCategorys");
    if (std::none_of(subs.begin(), subs.end(),
                     [&](const json& s) { return demoInteger(s, "csid", kDemoIds, 0) == *subSubject; }))
        return std::nullopt;
    json kept = json::array();
    for (const auto& picture : *pictures) {
        // One bad picture refuses the whole request. A missing member reads as null and fails the
        // address test, so the lookups below run only on keys that exist.
        if (!picture.is_object() || !isWebAddress(picture.value("tiny", json())) ||
            !isWebAddress(picture.value("origin", json())))
            return std::nullopt;
        // Only these two members are copied, so anything else a client puts in a picture never
        // reaches the book.
        kept.push_back({{"tiny", picture["tiny"]}, {"origin", picture["origin"]}});
    }
    // The request spells its key "subcategory2", but the stored course uses "subCategory2".
    // Unknown request fields are dropped because the result is built afresh.
    return json{{"title", *title}, {"text", *text},         {"duration", *duration},
                {"price", *price}, {"category2", *subject}, {"subCategory2", *subSubject},
                {"pictures", kept}};
}

} // namespace demo_authoring

DemoCourseBook::DemoCourseBook(std::filesystem::path stateFile) : file_(std::move(stateFile)) {
    // An empty path or a file that doesn't exist yet gives an empty book, which is the normal
    // first start.
    if (file_.empty() || !std::filesystem::exists(file_))
        return;
    auto bytes = platform::readFile(file_);
    // A failed read becomes a discarded value, so it ends in the same exception as text that
    // doesn't parse. Starting with an empty book instead would let the next save overwrite the
    // damaged file.
    json state = bytes ? platform::parseJson(*bytes) : json(json::value_t::discarded);
    if (!state.is_object())
        throw std::runtime_error("course book " + file_.string() + " cannot be read; put back a readable copy of it");
    // Entries without a positive kid are skipped, since every later lookup goes by that id.
    for (const auto& course : demo_authoring::arrayIn(state, "courses"))
        if (course.is_object() && demoInteger(course, "kid", kDemoIds, 0) > 0)
            courses_.push_back(course);
    lastId_ = demoInteger(state, "lastId", kDemoIds, 0);
}

// Puts the created courses first, in book order, then the catalogue's courses in their own order
// with any overlay applied. An overlay whose kid is not in the given catalogue doesn't appear.
std::vector<json> DemoCourseBook::merged(const json& catalogueCourses) const {
    std::lock_guard lock(mutex_);
    // The pointers refer to elements of courses_ and stay valid only because the lock is held
    // until the function returns.
    std::map<int64_t, const json*> changed;
    for (const auto& course : courses_)
        changed[demoInteger(course, "kid", kDemoIds, 0)] = &course;
    std::vector<json> all;
    std::set<int64_t> inCatalogue;
    for (const auto& course : courses_)
        if (course.value("made", false))
            all.push_back(course);
    if (catalogueCourses.is_array())
        for (const auto& entry : catalogueCourses) {
            const int64_t kid = demoInteger(entry, "kid", kDemoIds, 0);
            auto it = changed.find(kid);
            if (it == changed.end()) {
                all.push_back(entry);
                continue;
            }
            // The catalogue's own fields (teachers, scores) stay; the teacher's values replace theirs.
            json course = entry;
            // update replaces whole top-level members: a new "pictures" array takes the place of
            // the old one and is not joined to it.
            course.update(*it->second);
            all.push_back(std::move(course));
        }
    // "made" is the book's own marker and is stripped from the copies, so callers don't see it.
    for (auto& course : all)
        course.erase("made");
    return all;
}

std::vector<int64_t> DemoCourseBook::newCourseIds() const {
    std::lock_guard lock(mutex_);
    std::vector<int64_t> ids;
    for (const auto& course : courses_)
        if (course.value("made", false))
            ids.push_back(demoInteger(course, "kid", kDemoIds, 0));
    return ids;
}

int64_t DemoCourseBook::nextCourseId() {
    std::lock_guard lock(mutex_);
    // With an empty book this gives max(0 + 1, 9001) = 9001, then 9002. The counter is not written
    // here; it reaches the file with the next successful keep.
    lastId_ = std::max(lastId_ + 1, demo_authoring::kFirstCourseId);
    return lastId_;
}

// Adds or updates one course and returns true only once the save has succeeded. On failure the
// list goes back to what it was, so memory and file don't drift apart.
bool DemoCourseBook::keep(const json& course) {
    std::lock_guard lock(mutex_);
    const int64_t kid = demoInteger(course, "kid", kDemoIds, 0);
    const auto before = courses_;
    auto it = std::find_if(courses_.begin(), courses_.end(),
                           [&](const json& c) { return demoInteger(c, "kid", kDemoIds, 0) == kid; });
    if (it != courses_.end()) {
        // The stored marker wins over the incoming course. A change request carries no "made", and
        // an overlay must not turn into a created course or the other way round.
        const bool made = it->value("made", false);
        it->update(course);
        (*it)["made"] = made;
    } else {
        // New entries go to the front, so merged and newCourseIds give the latest created course
        // first.
        courses_.insert(courses_.begin(), course);
    }
    if (save())
        return true;
    courses_ = before;
    return false;
}

// Takes no lock itself; keep calls it while holding the mutex. Without a file path the book lives
// in memory only, and that counts as success.
bool DemoCourseBook::save() const {
    if (file_.empty())
        return true;
    json state = {{"courses", courses_}, {"lastId", lastId_}};
    // The replace handler swaps invalid UTF-8 for a replacement character, where dump would by
    // default throw.
    if (platform::writeFileAtomically(file_, state.dump(-1, ' ', false, json::error_handler_t::replace), 0600))
        return true;
    spdlog::warn("demo courses: cannot write {}", file_.string());
    return false;
}

namespace demo_authoring {

// What the authoring paths read: the catalogue's choices, the accounts, the course book and the detail as shown.
struct Authoring {
    // Held by reference, so the fixture map must outlive the installed handlers. The same goes for
    // the accounts pointer below.
    const std::map<std::string, json>& fixtures;
    std::shared_ptr<DemoCourseBook> book;
    DemoAccounts* accounts;
    DemoWallClock now;
    DemoHandler detail;

    const json& catalogue() const {
        static const json empty = json::object();
        auto it = fixtures.find(kCatalogueFixture);
        return it != fixtures.end() && it->second.is_object() ? it->second : empty;
    }

    // Returns the user object for the reply, or nothing unless the account exists and its cate is
    // 2. With no account store, nobody qualifies.
    std::optional<json> teacher(int64_t mid) const {
        auto account = accounts ? accounts->account(mid) : std::nullopt;
        if (!account || account->cate != 2)
            return std::nullopt;
        json person{{"id", account->mid}, {"name", account->name}, {"gender", account->gender}, {"cate", 2}};
        if (!account->avatar.empty())
            person["avatar"] = account->avatar;
        return person;
    }

    // Without a detail handler every course counts as gone, so change refuses each signed-in
    // request.
    DemoReply shown(int64_t kid, int64_t mid) const {
        return detail ? detail({{"kid", kid}}, mid) : DemoReply::error(kRetCourseGone, "");
    }

    // Reads the course back through the detail handler after saving, so the reply shows what that
    // handler returns and not the raw request. If the detail fails, the reply is still ok but its
    // info is null.
    DemoReply reply(int64_t kid, int64_t mid, const json& person) const {
        const DemoReply course = shown(kid, mid);
        json info = course.ret == 1 ? course.data.value("ent", json::object()).value("info", json::object()) : json();
        return DemoReply::ok({{"ent", {{"info", info}}}, {"ext", {{"users", json::array({person})}}}});
    }

    DemoReply add(const json& body, int64_t mid) const {
        auto person = mid != 0 ? teacher(mid) : std::nullopt;
        if (!person)
            return DemoReply::error(mid == 0 ? kRetAccount : kRetRefused, "只有老师可以创建课程");
        auto values = checkedValues(body, catalogue());
        if (!values)
            return DemoReply::error(kRetBadRequest, "课程信息不完整或超出范围");
        json course = *values;
        // The id is taken only after all checks pass, so a refused request doesn't use one up. A
        // failed save does, which leaves a gap in the numbers.
        const int64_t kid = book->nextCourseId();
        course.update({{"kid", kid},
                       {"uid", mid},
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
                       {"uids", json::array({mid})},
                       {"made", true}});
        if (!book->keep(course))
            return DemoReply::error(kRetBadRequest, "保存失败，请稍后再试");
        return reply(kid, mid, *person);
    }

    DemoReply change(const json& body, int64_t mid) const {
        if (mid == 0)
            return DemoReply::error(kRetAccount, "请先登录");
        // A missing kid becomes 0 and is passed to the detail handler like any other id.
        const int64_t kid = demoInteger(body, "kid", kDemoIds, 0);
        const DemoReply current = shown(kid, mid);
        if (current.ret != 1)
            return DemoReply::error(kRetCourseGone, "该课程已下架");
        const json info = current.data.value("ent", json::object()).value("info", json::object());
        auto person = teacher(mid);
        // The defaults make incomplete details fail: a missing ctype reads as -1, not 0, and a
        // missing uid reads as 0, which can't equal the signed-in mid.
        if (!person || demoInteger(info, "ctype", kDemoWholeNumbers, -1) != 0 ||
            demoInteger(info, "uid", kDemoIds, 0) != mid)
            return DemoReply::error(kRetRefused, "只能管理自己的课程");
        auto values = checkedValues(body, catalogue());
        if (!values)
            return DemoReply::error(kRetBadRequest, "课程信息不完整或超出范围");
        // Holds only the checked values and the kid. Fields such as uid, ct or sell are left out,
        // so keep and merged preserve what is already there.
        json course = *values;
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
                                    DemoWallClock now) {
    // The handler is copied at this moment. One registered or replaced under this path later is
    // not picked up.
    auto detail = handlers.find("ugc/curriculum/detail");
    auto authoring = std::make_shared<const demo_authoring::Authoring>(demo_authoring::Authoring{
        fixtures, book, accounts, std::move(now), detail != handlers.end() ? detail->second : DemoHandler()});
    using Answer = DemoReply (demo_authoring::Authoring::*)(const json& body, int64_t mid) const;
    const std::pair<const char*, Answer> table[] = {{"ugc/curriculum/add", &demo_authoring::Authoring::add},
                                                    {"ugc/curriculum/change", &demo_authoring::Authoring::change}};
    for (const auto& [path, entry] : table)
        handlers[path] = [authoring, answer = entry](const json& body, int64_t mid) {
            return ((*authoring).*answer)(body, mid);
        };
}
} // namespace demo
