/*
 * Serves the course pages: detail, buying, favourites, lists and the owners' pin, pause and
 * delete, and settles calls as the ledger. One Courses object, shared by the handlers, joins the
 * read-only fixtures, the course book, the money store and a CourseState under one mutex. Handlers
 * lock that mutex, look courses up through an index rebuilt when the book changes, and answer with
 * the items plus the people and prices they mention. Purchases are written to the store first and
 * copied into memory afterwards; favourites and owner changes go to the state file and are undone
 * in memory when it cannot be written.
 */
#include "DemoCourses.h"
#include "DemoClock.h"
#include "DemoJson.h"

#include "DemoMoneyStore.h"

#include "platform/Files.h"
#include "platform/Json.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <tuple>
#include <unordered_map>
#include <variant>
#include <vector>

namespace demo {

using nlohmann::json;

// Names of their own: the demo service's sources share unity batches.
namespace demo_courses {

constexpr char kCatalogueFixture[] = "ugc/curriculum/demo_catalogue";
constexpr char kRosterFixture[] = "recommend/demo_teachers";
constexpr char kStudentProfileFixture[] = "profile/stu/me";
constexpr char kTeacherProfileFixture[] = "profile/teacher/me";
constexpr int kRetCourseGone = 2;
constexpr int kRetRefused = 3;
constexpr int kRetBalanceTooLow = 4;
// Both seed() and buy() pass this with the name "purchase" to the store's nextId(), so seeded and
// bought purchases draw on one sequence.
constexpr int64_t kFirstPurchaseId = 7001;
// The most a trial gives; a shorter course is tried whole. A course of 1800 seconds gives a trial
// of 900, one of 600 gives 600.
constexpr int64_t kTrialSeconds = 900;
constexpr int64_t kPageSize = 20;
constexpr int64_t kMaxPageSize = 50;
// What ownersCourses() assumes when a request names no ctype: no filter by type.
constexpr int64_t kAllTypes = 100;
constexpr int64_t kDay = 86400;
// The seeded purchase: Lily's first course, bought three days before the state was made.
constexpr int64_t kSeededCourse = 5001;
// Given only when there was no state file, so a student who removed it does not get it back at the
// next start.
constexpr int64_t kSeededFavourite = 6001;

// A missing or malformed fixture reads as an empty object, so callers can look keys up without
// checking. The reference points into the caller's map or at the static, so it can be held while
// the map stands.
const json& fixture(const std::map<std::string, json>& fixtures, const char* name) {
    static const json empty = json::object();
    auto it = fixtures.find(name);
    return it != fixtures.end() && it->second.is_object() ? it->second : empty;
}

const json& arrayIn(const json& object, const char* key) {
    static const json empty = json::array();
    auto it = object.find(key);
    return it != object.end() && it->is_array() ? *it : empty;
}

// Tests the type before comparing, so a string or a fraction in the list does not match an id.
bool contains(const json& ids, int64_t id) {
    return std::any_of(ids.begin(), ids.end(), [id](const json& v) { return v.is_number_integer() && v == id; });
}

// What the service keeps: favourites and the owners' changes to their courses in the file; the purchases, which
// move money, in the money store (and here as it holds them).
struct CourseState {
    // The methods here do not lock; whoever calls them or touches the fields holds this, apart
    // from the set-up before the handlers are installed.
    mutable std::mutex mutex;
    std::filesystem::path file;
    // Oldest first: loaded in sid order, with new ones appended by showPurchase(). Lists that want
    // the newest first walk it backwards.
    std::vector<json> purchases;
    // Newest first.
    std::map<int64_t, std::vector<int64_t>> favourites;
    // The owner's choice, which overrides the course's own flag in both directions; a course
    // without an entry here keeps its own flag.
    std::map<int64_t, bool> shut;
    std::set<int64_t> deleted;
    // Pinned courses: the later pin first.
    std::map<int64_t, int64_t> pinned;
    // The highest pin given so far. The next one must be higher, or a newly pinned course would
    // not come first.
    int64_t lastPin = 0;
    // Copies bought of each course (trials aside), counted as the purchases come.
    std::map<int64_t, int64_t> sold;

    // To be called once for a purchase, when it first enters the list; calling it again for a
    // changed purchase would count the same sale twice.
    void countSale(const json& purchase) {
        if (demoInteger(purchase, "stype", kDemoWholeNumbers, 0) == 0)
            ++sold[demoInteger(purchase, "kid", kDemoWholeNumbers, 0)];
    }

    // JSON object keys are strings, so ids are turned back into numbers here. It serves maps keyed
    // by course as well as by account. A key that is no number is skipped rather than failing the
    // whole load.
    static std::map<int64_t, json> byAccount(const json& state, const char* key) {
        std::map<int64_t, json> out;
        auto it = state.find(key);
        if (it == state.end() || !it->is_object())
            return out;
        for (const auto& [id, value] : it->items()) {
            try {
                out[std::stoll(id)] = value;
            } catch (const std::exception&) {
            }
        }
        return out;
    }

    // False when there was no file.
    bool load() {
        // A missing file is a normal first start, while an unreadable one throws below. Treating
        // the two alike would lose data, as installCourseHandlers() saves right after loading and
        // would write an empty state over the damaged file.
        if (file.empty() || !std::filesystem::exists(file))
            return false;
        auto bytes = platform::readFile(file);
        json state = bytes ? platform::parseJson(*bytes) : json(json::value_t::discarded);
        if (!state.is_object())
            throw std::runtime_error("course state " + file.string() +
                                     " cannot be read; put back a readable copy of it");
        for (const auto& [mid, ids] : byAccount(state, "favourites"))
            if (ids.is_array())
                for (const auto& id : ids)
                    if (id.is_number_integer())
                        favourites[mid].push_back(id.get<int64_t>());
        for (const auto& [kid, value] : byAccount(state, "shut"))
            if (value.is_boolean())
                shut[kid] = value.get<bool>();
        for (const auto& [kid, order] : byAccount(state, "pinned"))
            if (order.is_number_integer()) {
                // The counter is not stored by itself but found again as the largest pin: with
                // pins 3 and 8 loaded, the next pin is 9.
                pinned[kid] = order.get<int64_t>();
                lastPin = std::max(lastPin, order.get<int64_t>());
            }
        for (const auto& kid : arrayIn(state, "deleted"))
            if (kid.is_number_integer())
                deleted.insert(kid.get<int64_t>());
        return true;
    }

    // True also when there is no file to write, so a memory-only state counts as kept. Callers
    // that get false put their change back.
    bool save() const {
        if (file.empty())
            return true;
        // Turns a map keyed by number into an object with string keys, the form byAccount() reads
        // back.
        auto keyed = [](const auto& map) {
            json out = json::object();
            for (const auto& [id, value] : map)
                out[std::to_string(id)] = value;
            return out;
        };
        json state = {
            {"favourites", keyed(favourites)}, {"shut", keyed(shut)}, {"pinned", keyed(pinned)}, {"deleted", deleted}};
        if (platform::writeFileAtomically(file, state.dump(-1, ' ', false, json::error_handler_t::replace), 0600))
            return true;
        spdlog::warn("demo courses: cannot write {}", file.string());
        return false;
    }
};

// The handlers' shared view of the catalogue, the people and the state.
class Courses : public DemoLedger {
public:
    // Keeps the fixtures by reference and pointers into them, so the map must outlive this object
    // and its courses must stay where they are.
    Courses(const std::map<std::string, json>& fixtures, DemoCoursesOptions options)
        : fixtures_(fixtures), options_(std::move(options)) {
        // emplace() leaves an existing entry alone, so the first of two courses with one id
        // counts, the same choice index() makes.
        for (const auto& entry : arrayIn(catalogue(), "courses"))
            fixed_.emplace(demoInteger(entry, "kid", kDemoWholeNumbers, 0), &entry);
        state_.file = options_.stateFile;
        // Without a store from outside it makes its own, so the rest of the class can use money()
        // without asking whether there is one.
        if (!options_.money) {
            ownMoney_ = std::make_unique<DemoMoneyStore>();
            options_.money = ownMoney_.get();
        }
        // An account's first balance is worked out by openingBalance() when the store asks for it,
        // not written for each account beforehand.
        options_.money->setOpeningBalance([this](int64_t mid) { return openingBalance(mid); });
        // The listener holds its own copy of the callback and does not reach back into this
        // object.
        if (options_.changeOwnProfile)
            options_.money->setMovedListener([change = options_.changeOwnProfile](int64_t mid, int64_t cents) {
                // Profiles show yuan while the store counts cents: 1250 cents become 12.5.
                change(mid, {{"balance", static_cast<double>(cents) / 100.0}});
            });
    }

    DemoMoneyStore& money() const { return *options_.money; }
    int64_t now() const { return demoWallSeconds(options_.now); }

    // The purchases the store keeps, oldest first.
    void loadPurchases() {
        // Clears the list and the sales counts together, as the counts are built from the same
        // rows; clearing just one would double or lose sales.
        std::lock_guard lock(state_.mutex);
        state_.purchases.clear();
        state_.sold.clear();
        money().read([&](DemoMoneyStore::Transaction& t) {
            for (const auto& row : t.query("SELECT body FROM purchases ORDER BY sid")) {
                json purchase = platform::parseJson(std::get<std::string>(row[0]));
                if (purchase.is_object()) {
                    state_.countSale(purchase);
                    state_.purchases.push_back(std::move(purchase));
                }
            }
        });
    }

    // A purchase changed in the store's transaction, then here.
    static void keepPurchase(DemoMoneyStore::Transaction& t, const json& purchase) {
        // Writes a new purchase or replaces the body of the one with the same sid. The buyer
        // column is set on the first insert and stays, so a change must not move a purchase to
        // another buyer.
        t.exec("INSERT INTO purchases (sid, buyer, body) VALUES (?, ?, ?) ON CONFLICT (sid) DO UPDATE SET body ="
               " excluded.body",
               {demoInteger(purchase, "sid", kDemoWholeNumbers, 0),
                demoInteger(purchase, "buyer", kDemoWholeNumbers, 0), purchase.dump()});
    }
    // Brings the copy in memory in line with the store: a known sid is replaced in place, a new
    // one is appended and counted as a sale. Call it under the state's lock and after the
    // transaction has succeeded, or readers would see a purchase that was not kept.
    void showPurchase(const json& purchase) {
        for (auto& p : state_.purchases)
            if (demoInteger(p, "sid", kDemoWholeNumbers, 0) == demoInteger(purchase, "sid", kDemoWholeNumbers, 0)) {
                p = purchase;
                return;
            }
        state_.countSale(purchase);
        state_.purchases.push_back(purchase);
    }

    CourseState& state() { return state_; }
    const DemoCoursesOptions& options() const { return options_; }

    // A new state holds the demo student's purchase of Lily's first course and a favourite official course.
    void seed(bool favourite) {
        // Runs at every start. The purchase is tied to a fixed key in the store so that it is made
        // once, while the favourite has no such key and depends on the argument. Without accounts,
        // or without the demo student, nothing is seeded.
        const auto student = options_.accounts
                                 ? options_.accounts->phoneAccount(DemoAccounts::kDemoArea, DemoAccounts::kDemoPhone, 1)
                                 : std::nullopt;
        if (!student)
            return;
        const int64_t bought = now() - 3 * kDay;
        // The numbers agree with one another as a partly used course: 600 seconds consumed and
        // 1200 left make the duration of 1800, and with 30 days from a purchase 3 days ago it has
        // 27 days to run.
        money().once("seed:purchases", "seed", [&](DemoMoneyStore::Transaction& t) -> std::optional<json> {
            keepPurchase(t, {{"sid", t.nextId("purchase", kFirstPurchaseId)},
                             {"uid", DemoAccounts::kDemoTeacherMid},
                             {"buyer", student->mid},
                             {"kid", kSeededCourse},
                             {"ct", bought},
                             {"expire", bought + 30 * kDay},
                             {"finflag", 0},
                             {"duration", 1800},
                             {"left", 1200},
                             {"price", 2000},
                             {"consum", 600},
                             {"stype", 0},
                             {"clid", 0}});
            return json::object();
        });
        if (favourite)
            state_.favourites[student->mid].push_back(kSeededFavourite);
    }

    // The balances the store keeps, shown by the own profiles again after a restart (a kill between a movement
    // and the profile's file leaves that file behind).
    void showKeptBalances() const {
        if (options_.changeOwnProfile)
            for (const auto& [mid, cents] : money().balances())
                options_.changeOwnProfile(mid, {{"balance", static_cast<double>(cents) / 100.0}});
    }

    // ---- the catalogue (callers hold the state's lock)

    // The catalogue as it stands: the fixture's courses as the teachers changed them, after the ones they made,
    // each once in that order and found by its id. Made again only when the course book changed, so a lookup
    // costs the same however many courses there are.
    struct Index {
        // Tells an index not yet made from one made at version 0, which is also the version used
        // when there is no course book.
        bool built = false;
        uint64_t version = 0;
        std::vector<DemoCourseBook::Course> courses;
        // The position of the first entry with an id. eachCourse() compares positions with it to
        // pass over later entries of the same id.
        std::unordered_map<int64_t, size_t> at;
        // Where each teacher's courses are, in order: her own teacher-made ones and the official ones she teaches.
        std::unordered_map<int64_t, std::vector<size_t>> teaching;
    };

    // Callers hold the state's lock, as this may replace index_. The reference is good until the
    // next rebuild, so don't keep it across anything that can call index() again.
    const Index& index() const {
        // Read before the courses are merged. If the book changes in between, the index carries
        // the older version and the next call makes it again; read afterwards, a stale index could
        // pass as current.
        const uint64_t version = options_.authored ? options_.authored->version() : 0;
        if (index_.built && index_.version == version)
            return index_;
        Index fresh;
        fresh.built = true;
        fresh.version = version;
        const json& fixed = arrayIn(catalogue(), "courses");
        if (options_.authored)
            fresh.courses = options_.authored->merged(fixed);
        else
            for (const auto& entry : fixed)
                fresh.courses.push_back(std::make_shared<const json>(entry));
        for (size_t i = 0; i < fresh.courses.size(); ++i) {
            const json& course = *fresh.courses[i];
            const int64_t kid = demoInteger(course, "kid", kDemoWholeNumbers, 0);
            // A later entry of an id already seen stays in courses but gets no place in at or
            // teaching, so a teacher's list does not show it twice.
            if (!fresh.at.emplace(kid, i).second)
                continue;
            // Anything but an official course belongs to its uid alone. An official one goes under
            // each of the teachers the fixture names for it, so it can stand in several teachers'
            // lists.
            if (demoInteger(course, "ctype", kDemoWholeNumbers, 0) != 1) {
                fresh.teaching[demoInteger(course, "uid", kDemoWholeNumbers, 0)].push_back(i);
                continue;
            }
            for (const auto& teacher : officialTeachers(kid))
                if (teacher.is_number_integer())
                    fresh.teaching[teacher.get<int64_t>()].push_back(i);
        }
        index_ = std::move(fresh);
        return index_;
    }

    // A course of the catalogue as the service sends it, with the owner's changes and its sales; nothing when
    // there is none or it was deleted.
    std::optional<json> course(int64_t kid) const {
        // A missing or unreadable kid arrives here as 0, the callers' fallback, and so counts as
        // no such course.
        if (kid <= 0 || state_.deleted.count(kid))
            return std::nullopt;
        const Index& catalogue = index();
        auto found = catalogue.at.find(kid);
        if (found == catalogue.at.end())
            return std::nullopt;
        return shown(*catalogue.courses[found->second]);
    }

    // A course as kept, as the service sends it: with the owner's pause and its sales.
    json shown(const json& entry) const {
        // Works on a copy, as kept courses are shared. The teachers and scores are taken out of
        // what is sent; code that needs them reads them through catalogueEntry().
        const int64_t kid = demoInteger(entry, "kid", kDemoWholeNumbers, 0);
        json info = entry;
        info.erase("teachers");
        info.erase("sepscores");
        if (auto it = state_.shut.find(kid); it != state_.shut.end())
            info["shut"] = it->second;
        const auto sold = state_.sold.find(kid);
        // Sales made here are added to the number the course came with: 120 in the catalogue and 3
        // bought here show as 123.
        info["sell"] =
            demoInteger(entry, "sell", kDemoWholeNumbers, 0) + (sold == state_.sold.end() ? 0 : sold->second);
        return info;
    }

    // Each course not deleted, in the catalogue's order and as kept (before its sales and pause), until visit()
    // answers false. The visit must not look courses up by id: a change of the course book meanwhile would make the
    // catalogue's map again under the walk.
    template <typename Visit> void eachCourse(Visit visit) const {
        const Index& catalogue = index();
        for (size_t i = 0; i < catalogue.courses.size(); ++i) {
            const json& entry = *catalogue.courses[i];
            const int64_t kid = demoInteger(entry, "kid", kDemoWholeNumbers, 0);
            // A second entry of one id is the first one again.
            if (kid <= 0 || state_.deleted.count(kid) || catalogue.at.at(kid) != i)
                continue;
            if (!visit(entry))
                return;
        }
    }

    // Each course the catalogue lists: not deleted and not paused, the owner's pause over the course's own flag.
    template <typename Visit> void eachListedCourse(Visit visit) const {
        // A paused course answers true, which means go on: it is passed over without ending the
        // walk. For the others the visitor's own answer decides.
        eachCourse([&](const json& entry) {
            bool paused = demoFlag(entry, "shut").value_or(false);
            if (auto it = state_.shut.find(demoInteger(entry, "kid", kDemoWholeNumbers, 0)); it != state_.shut.end())
                paused = it->second;
            return paused || visit(entry);
        });
    }

    // Each course the teacher teaches and not deleted, in the catalogue's order, as kept; the same walk.
    template <typename Visit> void eachCourseOf(int64_t teacher, Visit visit) const {
        // Unlike eachCourse(), this walk cannot be ended early: what the visitor returns is
        // ignored. Repeated ids were already left out when the index was made.
        const Index& catalogue = index();
        auto found = catalogue.teaching.find(teacher);
        if (found == catalogue.teaching.end())
            return;
        for (size_t i : found->second) {
            const json& entry = *catalogue.courses[i];
            if (!state_.deleted.count(demoInteger(entry, "kid", kDemoWholeNumbers, 0)))
                visit(entry);
        }
    }

    // The fixture's own entry of a course (the official courses' teachers and the scores).
    const json& catalogueEntry(int64_t kid) const {
        // Looks in the fixture and not in the course book, so a course made here gives an empty
        // object, and with it no official teachers and no scores.
        static const json empty = json::object();
        auto it = fixed_.find(kid);
        return it == fixed_.end() ? empty : *it->second;
    }

    // The teachers a student can choose for an official course.
    const json& officialTeachers(int64_t kid) const { return arrayIn(catalogueEntry(kid), "teachers"); }

    // An unknown subject gives an empty object, so the reply keeps its "category" field with
    // nothing in it.
    json subject(int64_t id) const {
        for (const auto& category : arrayIn(catalogue(), "categories"))
            if (demoInteger(category, "ccid", kDemoWholeNumbers, 0) == id)
                return category;
        return json::object();
    }

    const json& catalogue() const { return fixture(fixtures_, kCatalogueFixture); }

    // ---- people

    const json* rosterEntry(int64_t id) const {
        // Walks the roster on each call. The pointer leads into the fixtures and stays good as
        // long as they do.
        for (const auto& teacher : arrayIn(fixture(fixtures_, kRosterFixture), "teachers")) {
            auto user = teacher.find("user_info");
            if (user != teacher.end() && user->is_object() && demoInteger(*user, "id", kDemoWholeNumbers, 0) == id)
                return &teacher;
        }
        return nullptr;
    }

    // Looks in the roster first, then at the service contact, then among the accounts, so for an
    // id in several places the fixture's form wins. Replies leave out people who give nothing
    // here.
    std::optional<json> person(int64_t id) const {
        if (id <= 0)
            return std::nullopt;
        if (const json* teacher = rosterEntry(id))
            return (*teacher)["user_info"];
        if (auto servicer = catalogue().find("servicer"); servicer != catalogue().end() && servicer->is_object() &&
                                                          demoInteger(*servicer, "id", kDemoWholeNumbers, 0) == id)
            return *servicer;
        if (auto a = options_.accounts ? options_.accounts->account(id) : std::nullopt) {
            // With the picture: without it the page shows a grey stand-in for someone every other screen shows.
            json user = demoPerson(*a);
            user["sign"] = a->sign;
            return user;
        }
        return std::nullopt;
    }

    // A teacher in the service's teacher form (the roster's, without its filter tags).
    std::optional<json> teacherForm(int64_t id) const {
        // A teacher outside the roster still gets a form, built from the person with status 1, the
        // same status teacherStatus() assumes.
        if (const json* teacher = rosterEntry(id)) {
            json form = *teacher;
            form.erase("tags");
            return form;
        }
        if (auto user = person(id))
            return json{{"user_info", *user}, {"status", 1}};
        return std::nullopt;
    }

    // The teacher's list price in cents per minute, from the roster's yuan.
    int64_t centsPerMinute(int64_t id) const {
        // Rounded instead of cut, because yuan are held as binary fractions: 0.29 times 100 comes
        // to slightly under 29, and cutting it would give 28 cents. No roster entry or no numeric
        // price gives 0.
        const json* teacher = rosterEntry(id);
        if (!teacher)
            return 0;
        auto price = teacher->find("assign_price");
        return price != teacher->end() && price->is_number() ? std::llround(price->get<double>() * 100) : 0;
    }

    int64_t teacherStatus(int64_t id) const {
        const json* teacher = rosterEntry(id);
        return teacher ? demoInteger(*teacher, "status", kDemoWholeNumbers, 1) : 1;
    }

    // The people and list prices of the given ids, as replies carry them beside their items.
    json people(const std::set<int64_t>& ids) const {
        // The set gives each person once, in rising id order and not in the order of the items; a
        // reader has to match users by id.
        json users = json::array();
        for (int64_t id : ids)
            if (auto user = person(id))
                users.push_back(std::move(*user));
        return users;
    }

    // Id 0 stands for no teacher and is left out. A teacher without a roster price is still
    // listed, with price 0.
    json prices(const std::set<int64_t>& ids) const {
        json durs = json::array();
        for (int64_t id : ids)
            if (id > 0)
                durs.push_back({{"uid", id}, {"price", centsPerMinute(id)}});
        return durs;
    }

    // ---- balances (callers hold the lock)

    // An account nothing has moved yet has what its own profile shows: a demo account its fixture's balance, an
    // account registered here none.
    // What a demo account had before anything moved: its own-profile fixture's balance; others had nothing.
    int64_t openingBalance(int64_t mid) const {
        // With accounts at hand, an unknown or registered account starts at 0 and a demo account
        // at its fixture's balance, the teacher's or the student's by cate. Without any accounts
        // every id gets the student fixture's balance. A balance of 12.5 yuan opens as 1250 cents.
        auto account = options_.accounts ? options_.accounts->account(mid) : std::nullopt;
        if (options_.accounts && (!account || !options_.accounts->isDemoAccount(mid)))
            return 0;
        const bool teacher = account && account->cate == 2;
        const auto& profile = fixture(fixtures_, teacher ? kTeacherProfileFixture : kStudentProfileFixture);
        auto it = profile.find("balance");
        return it != profile.end() && it->is_number() ? std::llround(it->get<double>() * 100) : 0;
    }

    // ---- the ledger (takes the lock)

    int64_t balance(int64_t mid) const override { return money().balance(mid); }

    // Hands out a copy, since the list may change as soon as the lock is released. It takes the
    // lock itself, so code already holding it must not call this.
    std::optional<json> purchase(int64_t sid) const override {
        std::lock_guard lock(state_.mutex);
        for (const auto& p : state_.purchases)
            if (sid > 0 && demoInteger(p, "sid", kDemoWholeNumbers, 0) == sid)
                return p;
        return std::nullopt;
    }

    // A call is paid either from a purchase's time or from the student's balance. The state's lock
    // is held across the transaction, so the copy in memory follows the store before another
    // handler can read it. An empty answer means that nothing was settled.
    std::optional<DemoCallSettlement> settleCall(const DemoCallCharge& charge) override {
        std::lock_guard lock(state_.mutex);
        std::optional<json> spent;
        auto settle = [&](DemoMoneyStore::Transaction& t) -> std::optional<json> {
            int64_t earned = 0;
            if (charge.purchaseId > 0) {
                // Read from the store and not from memory, so the time left is the one this
                // transaction sees and changes.
                auto rows = t.query("SELECT body FROM purchases WHERE sid = ?", {charge.purchaseId});
                json p = rows.empty() ? json() : platform::parseJson(std::get<std::string>(rows[0][0]));
                if (!p.is_object())
                    return std::nullopt;
                const int64_t left = demoInteger(p, "left", kDemoWholeNumbers, 0);
                // Kept between nothing and what is left: a call of 900 seconds with 600 left
                // spends 600, and the other 300 are not charged. A negative length or a negative
                // rest spends 0.
                const int64_t spentSeconds = std::clamp<int64_t>(charge.seconds, 0, std::max<int64_t>(left, 0));
                // The teacher earns the share of the price that the spent time is of the whole:
                // 2000 cents over 1800 seconds, with 600 spent, gives 2000 * 600 / 1800 = 666, the
                // fraction dropped. A duration of 0 earns nothing, which also avoids dividing by
                // it.
                const int64_t duration = demoInteger(p, "duration", kDemoWholeNumbers, 0);
                // The price over the duration, in that order: a whole product could pass what cents hold.
                earned =
                    duration > 0
                        ? static_cast<int64_t>(static_cast<__int128>(demoInteger(p, "price", kDemoWholeNumbers, 0)) *
                                               spentSeconds / duration)
                        : 0;
                // What leaves left enters consum, so their sum stays the same: 1200 and 600 become
                // 600 and 1200 after a call of 600 seconds. At nothing left the purchase is marked
                // finished.
                p["left"] = left - spentSeconds;
                p["consum"] = demoInteger(p, "consum", kDemoWholeNumbers, 0) + spentSeconds;
                if (left - spentSeconds <= 0)
                    p["finflag"] = 1;
                keepPurchase(t, p);
                spent = p;
            } else {
                // Limited to what the student has, so a call that ran past the balance takes the
                // rest of it and does not fail: 500 asked with 320 there earns 320.
                earned = std::clamp<int64_t>(charge.cents, 0, std::max<int64_t>(t.balance(charge.student), 0));
            }
            // Order ids come from the store too: the rooms' file may be behind it after a kill.
            const int64_t orderId = earned > 0 ? t.nextId("call_order", std::max<int64_t>(charge.orderId, 1)) : 0;
            if (earned != 0) {
                // The student is charged only for a call without a purchase, as a purchase was
                // paid for when it was bought. The teacher is paid in both cases.
                const int64_t now = this->now();
                if (charge.purchaseId <= 0 && !t.move(charge.student, {"call", -earned, now, orderId, charge.teacher}))
                    return std::nullopt;
                // If this fails, returning nothing gives up the whole transaction, including the
                // student's charge just above.
                if (!t.move(charge.teacher, {"call_income", earned, now, orderId, charge.student}))
                    return std::nullopt;
            }
            // The settlement below is built from this answer and not from local variables, as
            // those are filled only when the lambda really runs; for a room already settled it may
            // not.
            return json{{"cents", earned}, {"order_id", orderId}};
        };
        // A room settles once, whatever restart comes between its settlement and the rooms' own file.
        auto result = charge.roomId > 0 ? money().once("call:" + std::to_string(charge.roomId), "call", settle)
                                        : money().run(settle);
        if (!result)
            return std::nullopt;
        // Set only when a purchase paid in this very run; otherwise there is nothing new to show.
        if (spent)
            showPurchase(*spent);
        return DemoCallSettlement{demoInteger(result.answer, "cents", kDemoWholeNumbers, 0),
                                  demoInteger(result.answer, "order_id", kDemoWholeNumbers, 0)};
    }

private:
    const std::map<std::string, json>& fixtures_;
    DemoCoursesOptions options_;
    // Empty when the store came from outside; options_.money is the pointer to use in either case.
    std::unique_ptr<DemoMoneyStore> ownMoney_;
    CourseState state_;
    // Under the state's lock.
    mutable Index index_;
    // Points into the fixtures' own entries, without the teachers' changes.
    std::unordered_map<int64_t, const json*> fixed_;
};

// One page of items from the request's offset.
json page(const std::vector<json>& items, const json& body, int64_t size) {
    // The offset sent back is where the next page begins. With 45 items and a size of 20, offset
    // 40 gives items 40 to 44, offset 45 and no more; an offset past the end gives an empty page.
    const int64_t total = static_cast<int64_t>(items.size());
    const int64_t from = std::min(demoInteger(body, "offset", kDemoCounts, 0), total);
    const int64_t to = std::min(total, from + size);
    return {
        {"offset", to}, {"more", to < total}, {"items", std::vector<json>(items.begin() + from, items.begin() + to)}};
}

// A limit of 10 is taken as it is, 80 is cut to 50, and none or 0 gives the fallback.
int64_t pageSize(const json& body, int64_t fallback) {
    const int64_t asked = demoInteger(body, "limit", kDemoCounts, 0);
    return asked > 0 ? std::min(asked, kMaxPageSize) : fallback;
}

// A mid of 0 is a visitor who is not signed in; run is then not called, so handlers inside it can
// take mid as a real account.
DemoReply signedIn(int64_t mid, const std::function<DemoReply()>& run) {
    return mid == 0 ? DemoReply::error(kRetAccount, "请先登录") : run();
}

DemoReply courseGone() {
    return DemoReply::error(kRetCourseGone, "该课程已下架");
}

DemoReply badRequest() {
    return DemoReply::error(kRetBadRequest, "请求格式错误");
}

// A page of courses with their teachers and the teachers' list prices.
DemoReply coursePage(const Courses& c, const std::vector<json>& courses, const json& body) {
    // Cut to one page first, so people and prices are gathered for the courses sent and not for
    // the whole list.
    json ent = page(courses, body, kPageSize);
    std::set<int64_t> owners;
    for (const auto& item : ent["items"])
        owners.insert(demoInteger(item, "uid", kDemoWholeNumbers, 0));
    return DemoReply::ok({{"ent", ent}, {"ext", {{"users", c.people(owners)}, {"durs", c.prices(owners)}}}});
}

// The viewer's purchase a course page shows: one with time left, a bought one before a trial, the newest first.
std::optional<json> viewersPurchase(const CourseState& state, int64_t mid, int64_t kid) {
    // Points into the state's list, so the lock must be held until the copy is made at the end.
    const json* best = nullptr;
    auto rank = [](const json& p) {
        // Tuples compare from left to right and true is above false. A trial with time left, sid
        // 7002, therefore beats a used-up bought purchase, sid 7005; the sid decides only between
        // two that are otherwise equal.
        return std::tuple(
            demoInteger(p, "finflag", kDemoWholeNumbers, 0) == 0 && demoInteger(p, "left", kDemoWholeNumbers, 0) > 0,
            demoInteger(p, "stype", kDemoWholeNumbers, 0) == 0, demoInteger(p, "sid", kDemoWholeNumbers, 0));
    };
    for (const auto& p : state.purchases)
        if (demoInteger(p, "buyer", kDemoWholeNumbers, 0) == mid &&
            demoInteger(p, "kid", kDemoWholeNumbers, 0) == kid && (!best || rank(p) > rank(*best)))
            best = &p;
    return best ? std::optional<json>(*best) : std::nullopt;
}

// The lock is held to the end, as the course, the favourites, the purchases and the index all have
// to be read from one state.
DemoReply courseDetail(Courses& c, const json& body, int64_t mid) {
    std::lock_guard lock(c.state().mutex);
    const int64_t kid = demoInteger(body, "kid", kDemoWholeNumbers, 0);
    auto info = c.course(kid);
    if (!info)
        return courseGone();
    const int64_t owner = demoInteger(*info, "uid", kDemoWholeNumbers, 0);
    std::set<int64_t> people = {owner};
    json recommended = json::array();
    // Up to three other teacher-made courses, the first in the catalogue's order; official courses
    // carry no such list. The walk uses shown() on the entry it is given, since looking courses up
    // by id could remake the index under it.
    if (demoInteger(*info, "ctype", kDemoWholeNumbers, 0) == 0)
        c.eachCourse([&](const json& other) {
            const int64_t otherKid = demoInteger(other, "kid", kDemoWholeNumbers, 0);
            if (otherKid != kid && demoInteger(other, "ctype", kDemoWholeNumbers, 0) == 0) {
                people.insert(demoInteger(other, "uid", kDemoWholeNumbers, 0));
                recommended.push_back(c.shown(other));
            }
            // False at the third course, which ends the walk.
            return recommended.size() < 3;
        });
    const auto listed = c.state().favourites.find(mid);
    const bool favourite = listed != c.state().favourites.end() &&
                           std::find(listed->second.begin(), listed->second.end(), kid) != listed->second.end();
    json ent = {{"info", *info},
                {"status", c.teacherStatus(owner)},
                {"price", c.centsPerMinute(owner)},
                {"category", c.subject(demoInteger(*info, "category2", kDemoWholeNumbers, 0))},
                {"score", {{"sepscores", arrayIn(c.catalogueEntry(kid), "sepscores")}}},
                {"collect", favourite},
                {"recinfo", recommended}};
    // Left out altogether, and not sent as null, when the viewer is not signed in or has no
    // purchase of this course.
    if (auto purchase = mid != 0 ? viewersPurchase(c.state(), mid, kid) : std::nullopt)
        ent["buyinfo"] = *purchase;
    return DemoReply::ok({{"ent", ent}, {"ext", {{"users", c.people(people)}, {"durs", c.prices(people)}}}});
}

// What a student asks to buy: the course, its teacher, the deal (0 bought, 1 a trial) and an official course's level.
struct PurchaseAsked {
    json info;
    int64_t kid = 0;
    int64_t owner = 0;
    int64_t dealType = 0;
    int64_t level = 0;
};

// The purchase a request asks for, or why it cannot be made. Under the state's lock.
std::variant<PurchaseAsked, DemoReply> purchaseAsked(Courses& c, const json& body, int64_t mid) {
    // Uses the course as shown, so an owner's pause is already in its "shut" flag below and a
    // deleted course is gone.
    auto info = c.course(demoInteger(body, "kid", kDemoWholeNumbers, 0));
    if (!info)
        return courseGone();
    const int64_t kid = demoInteger(*info, "kid", kDemoWholeNumbers, 0);
    const bool official = demoInteger(*info, "ctype", kDemoWholeNumbers, 0) == 1;
    // The request must name the kind of course it means. A missing ctype reads as 0, so an
    // official course is bought only by a request that says 1.
    if (demoInteger(body, "ctype", kDemoWholeNumbers, 0) != (official ? 1 : 0))
        return badRequest();
    if (info->value("shut", false) || info->value("full", false))
        return DemoReply::error(kRetRefused, "该课程暂停售卖");
    int64_t owner = demoInteger(*info, "uid", kDemoWholeNumbers, 0);
    // A teacher-made course ignores the request's deal and level and is always a full purchase, so
    // a trial of one cannot be asked for.
    const int64_t dealType = official ? demoInteger(body, "stype", kDemoWholeNumbers, 0) : 0;
    const int64_t level = official ? demoInteger(body, "clid", kDemoWholeNumbers, 0) : 0;
    if (official) {
        // For an official course the student picks the teacher. Teacher 0 and level 0 mean not
        // chosen yet and are accepted, as changePurchase() can set both later; other values must
        // be on the course's own lists.
        owner = demoInteger(body, "tuid", kDemoWholeNumbers, 0);
        if ((dealType != 0 && dealType != 1) ||
            (level != 0 &&
             !std::any_of(arrayIn(*info, "levels").begin(), arrayIn(*info, "levels").end(),
                          [&](const json& l) { return demoInteger(l, "clid", kDemoWholeNumbers, 0) == level; })) ||
            (owner != 0 && !contains(c.officialTeachers(kid), owner)))
            return badRequest();
    } else if (owner == mid) {
        return DemoReply::error(kRetRefused, "不能购买自己的课程");
    }
    return PurchaseAsked{std::move(*info), kid, owner, dealType, level};
}

DemoReply buy(Courses& c, const json& body, int64_t mid) {
    return signedIn(mid, [&] {
        // Held from the check for an earlier trial until the new purchase is shown. Released in
        // between, two requests at once could both find no trial and each make one.
        std::lock_guard lock(c.state().mutex);
        auto asked = purchaseAsked(c, body, mid);
        if (auto* refused = std::get_if<DemoReply>(&asked))
            return *refused;
        // Refers into asked, which lives until the end, so the course is not copied again.
        const auto& order = std::get<PurchaseAsked>(asked);
        const json& info = order.info;
        const int64_t kid = order.kid, owner = order.owner, dealType = order.dealType, level = order.level;
        // One free trial per student and course: asking again hands the same one back.
        if (dealType == 1)
            for (const auto& p : c.state().purchases)
                if (demoInteger(p, "buyer", kDemoWholeNumbers, 0) == mid &&
                    demoInteger(p, "kid", kDemoWholeNumbers, 0) == kid &&
                    demoInteger(p, "stype", kDemoWholeNumbers, 0) == 1)
                    return DemoReply::ok({{"ent", {{"info", p}}}});
        const int64_t price = dealType == 1 ? 0 : demoInteger(info, "price", kDemoWholeNumbers, 0);
        const int64_t duration = demoInteger(info, "duration", kDemoWholeNumbers, 0);
        const int64_t now = c.now();
        // In days. A period of 30 makes the purchase expire 2592000 seconds from now; 0, a
        // negative one or one of 100000 and up gives expire 0. The upper limit also keeps the
        // product small.
        const int64_t period = demoInteger(info, "period", kDemoWholeNumbers, 0);
        // The purchase, its charge and its line are one transaction: all kept, or none.
        bool tooLow = false;
        auto bought = c.money().run([&](DemoMoneyStore::Transaction& t) -> std::optional<json> {
            // Drawn inside the transaction, as the charge's line below has to carry the same id as
            // the purchase.
            const int64_t sid = t.nextId("purchase", kFirstPurchaseId);
            json purchase = {{"sid", sid},
                             {"uid", owner},
                             {"buyer", mid},
                             {"kid", kid},
                             {"ct", now},
                             {"expire", period > 0 && period < 100000 ? now + period * kDay : 0},
                             {"finflag", 0},
                             {"duration", dealType == 1 ? std::min(duration, kTrialSeconds) : duration},
                             {"left", dealType == 1 ? std::min(duration, kTrialSeconds) : duration},
                             {"price", price},
                             {"consum", 0},
                             {"stype", dealType},
                             {"clid", level}};
            // A negative price is refused before the move, where it would add money to the
            // student's balance. A price of 0, as for a trial, moves nothing and so works with an
            // empty balance. The teacher is not paid here but in settleCall(), as the time is
            // used.
            if (price < 0 || (price != 0 && !t.move(mid, {"course", -price, now, sid, owner}))) {
                tooLow = true;
                return std::nullopt;
            }
            Courses::keepPurchase(t, purchase);
            return purchase;
        });
        if (!bought)
            return tooLow ? DemoReply::error(kRetBalanceTooLow, "您的余额不足，请充值")
                          : DemoReply::error(kRetBadRequest, "购买失败，请稍后再试");
        // Only after the store has kept it; the answer is the purchase itself, so memory and the
        // reply get the same record.
        c.showPurchase(bought.answer);
        return DemoReply::ok({{"ent", {{"info", bought.answer}}}});
    });
}

DemoReply changePurchase(Courses& c, const json& body, int64_t mid) {
    return signedIn(mid, [&] {
        std::lock_guard lock(c.state().mutex);
        const int64_t sid = demoInteger(body, "sid", kDemoWholeNumbers, 0);
        auto& purchases = c.state().purchases;
        // Both the sid and the buyer must match, so another student's purchase gets the same
        // answer as one that does not exist.
        auto it = std::find_if(purchases.begin(), purchases.end(), [&](const json& p) {
            return demoInteger(p, "sid", kDemoWholeNumbers, 0) == sid &&
                   demoInteger(p, "buyer", kDemoWholeNumbers, 0) == mid;
        });
        if (it == purchases.end())
            return DemoReply::error(kRetRefused, "购买记录不存在");
        const int64_t kid = demoInteger(*it, "kid", kDemoWholeNumbers, 0);
        auto info = c.course(kid);
        const int64_t level = demoInteger(body, "clid", kDemoWholeNumbers, 0);
        const int64_t teacher = demoInteger(body, "tuid", kDemoWholeNumbers, 0);
        // Level and teacher can be chosen for official courses only; a deleted course is refused
        // here as well.
        if (!info || demoInteger(*info, "ctype", kDemoWholeNumbers, 0) != 1)
            return badRequest();
        if ((level != 0 &&
             !std::any_of(arrayIn(*info, "levels").begin(), arrayIn(*info, "levels").end(),
                          [&](const json& l) { return demoInteger(l, "clid", kDemoWholeNumbers, 0) == level; })) ||
            (teacher != 0 && !contains(c.officialTeachers(kid), teacher)))
            return badRequest();
        json changed = *it;
        // Level and teacher are replaced together. A field the request leaves out reads as 0, so
        // changing one means sending the other again.
        changed["clid"] = level;
        changed["uid"] = teacher;
        c.money().run([&](DemoMoneyStore::Transaction& t) -> std::optional<json> {
            Courses::keepPurchase(t, changed);
            return json::object();
        });
        *it = changed;
        return DemoReply::ok({{"ent", {{"info", *it}}}});
    });
}

DemoReply collect(Courses& c, const json& body, int64_t mid) {
    return signedIn(mid, [&] {
        std::lock_guard lock(c.state().mutex);
        const int64_t kid = demoInteger(body, "kid", kDemoWholeNumbers, 0);
        const auto action = demoFlag(body, "action");
        if (!action)
            return badRequest();
        if (!c.course(kid))
            return courseGone();
        auto& list = c.state().favourites[mid];
        // Kept whole for the undo, as the course may have stood anywhere in the list.
        const auto before = list;
        // Taken out first in both cases: collecting a course twice does not list it twice but
        // moves it to the front.
        std::erase(list, kid);
        if (*action)
            list.insert(list.begin(), kid);
        if (!c.state().save()) {
            list = before;
            return DemoReply::error(kRetBadRequest, "保存失败，请稍后再试");
        }
        return DemoReply::ok({{"ent", {{"collect", *action}}}});
    });
}

DemoReply favouriteCourses(Courses& c, const json& body, int64_t mid) {
    std::lock_guard lock(c.state().mutex);
    // Without an owner the viewer's own list is meant.
    const int64_t owner = demoInteger(body, "owner", kDemoWholeNumbers, mid);
    std::vector<json> listed;
    // Uses find() and not [], so reading an account without favourites adds no empty list to the
    // state. A deleted course is left out of the reply but stays in the list.
    if (auto favourites = c.state().favourites.find(owner); favourites != c.state().favourites.end())
        for (int64_t kid : favourites->second)
            if (auto info = c.course(kid))
                listed.push_back(std::move(*info));
    return coursePage(c, listed, body);
}

DemoReply ownersCourses(Courses& c, const json& body, int64_t) {
    std::lock_guard lock(c.state().mutex);
    const int64_t owner = demoInteger(body, "owner", kDemoWholeNumbers, 0);
    const int64_t type = demoInteger(body, "ctype", kDemoWholeNumbers, kAllTypes);
    std::vector<json> listed;
    // Includes paused courses, whose "shut" flag shown() carries.
    c.eachCourseOf(owner, [&](const json& entry) {
        if (type == kAllTypes || demoInteger(entry, "ctype", kDemoWholeNumbers, 0) == type)
            listed.push_back(c.shown(entry));
    });
    // Pinned first, the later pin first; the catalogue's order otherwise.
    auto pin = [&](const json& info) {
        // Unpinned courses count as 0, below the first pin, which is 1.
        auto it = c.state().pinned.find(demoInteger(info, "kid", kDemoWholeNumbers, 0));
        return it == c.state().pinned.end() ? 0 : it->second;
    };
    // Stable, so the unpinned courses, which all compare equal, keep the order the index gave
    // them.
    std::stable_sort(listed.begin(), listed.end(), [&](const json& a, const json& b) { return pin(a) > pin(b); });
    return coursePage(c, listed, body);
}

DemoReply purchaseList(Courses& c, const json& body, int64_t mid) {
    std::lock_guard lock(c.state().mutex);
    const int64_t owner = demoInteger(body, "owner", kDemoWholeNumbers, mid);
    std::vector<json> listed;
    // Backwards, as the newest purchase stands last.
    for (auto it = c.state().purchases.rbegin(); it != c.state().purchases.rend(); ++it)
        if (demoInteger(*it, "buyer", kDemoWholeNumbers, 0) == owner)
            listed.push_back(*it);
    // The kids' strategy puts the purchases still in use first.
    if (demoInteger(body, "strategy", kDemoWholeNumbers, 0) == 2)
        std::stable_partition(listed.begin(), listed.end(), [](const json& p) {
            // In use means not finished and with time left. The partition is stable, so both
            // groups remain newest first.
            return demoInteger(p, "finflag", kDemoWholeNumbers, 0) == 0 &&
                   demoInteger(p, "left", kDemoWholeNumbers, 0) > 0;
        });
    json ent = page(listed, body, pageSize(body, kPageSize));
    // Teachers are kept apart from people because prices and statuses are sent for teachers alone,
    // while users covers buyers too. The sets are filled from the page, not from the whole list.
    std::set<int64_t> people;
    std::set<int64_t> teachers;
    std::set<int64_t> kids;
    for (const auto& p : ent["items"]) {
        teachers.insert(demoInteger(p, "uid", kDemoWholeNumbers, 0));
        people.insert(demoInteger(p, "buyer", kDemoWholeNumbers, 0));
        kids.insert(demoInteger(p, "kid", kDemoWholeNumbers, 0));
    }
    people.insert(teachers.begin(), teachers.end());
    json statuses = json::array();
    for (int64_t id : teachers)
        if (id > 0)
            statuses.push_back({{"uid", id}, {"status", c.teacherStatus(id)}});
    json curriculums = json::array();
    // A purchase of a deleted course is still listed among the items, but its course is missing
    // here.
    for (int64_t kid : kids)
        if (auto info = c.course(kid))
            curriculums.push_back(std::move(*info));
    return DemoReply::ok({{"ent", ent},
                          {"ext",
                           {{"users", c.people(people)},
                            {"durs", c.prices(teachers)},
                            {"status", statuses},
                            {"curriculums", curriculums}}}});
}

DemoReply buyersOfCourse(Courses& c, const json& body, int64_t) {
    std::lock_guard lock(c.state().mutex);
    const int64_t kid = demoInteger(body, "kid", kDemoWholeNumbers, 0);
    if (!c.course(kid))
        return courseGone();
    // One row per buyer, the latest purchase.
    std::vector<json> listed;
    // insert() reports true just for a buyer not seen yet, and as the walk starts at the newest
    // purchase, that one is the buyer's latest. Trials count as purchases here.
    std::set<int64_t> buyers;
    std::set<int64_t> people;
    for (auto it = c.state().purchases.rbegin(); it != c.state().purchases.rend(); ++it)
        if (demoInteger(*it, "kid", kDemoWholeNumbers, 0) == kid &&
            buyers.insert(demoInteger(*it, "buyer", kDemoWholeNumbers, 0)).second)
            listed.push_back(*it);
    json ent = page(listed, body, kPageSize);
    for (const auto& p : ent["items"]) {
        people.insert(demoInteger(p, "buyer", kDemoWholeNumbers, 0));
        people.insert(demoInteger(p, "uid", kDemoWholeNumbers, 0));
    }
    return DemoReply::ok({{"ent", ent}, {"ext", {{"users", c.people(people)}}}});
}

DemoReply officialTeachers(Courses& c, const json& body, int64_t) {
    std::lock_guard lock(c.state().mutex);
    const int64_t kid = demoInteger(body, "kid", kDemoWholeNumbers, 0);
    auto info = c.course(kid);
    if (!info || demoInteger(*info, "ctype", kDemoWholeNumbers, 0) != 1)
        return courseGone();
    std::vector<json> teachers;
    // Ids that are no whole number or belong to nobody known are dropped before paging, so the
    // offsets count the teachers that can be shown.
    for (const auto& id : c.officialTeachers(kid))
        if (auto form = id.is_number_integer() ? c.teacherForm(id.get<int64_t>()) : std::nullopt)
            teachers.push_back(std::move(*form));
    return DemoReply::ok({{"ent", page(teachers, body, pageSize(body, kPageSize))}});
}

// Takes no lock, as it reads the fixture and none of the state.
DemoReply courseGroups(Courses& c, const json&, int64_t) {
    return DemoReply::ok({{"ent", {{"items", arrayIn(c.catalogue(), "groups")}}}});
}

DemoReply onlineService(Courses& c, const json&, int64_t) {
    json items = json::array();
    // Without a contact in the catalogue the list is empty, and the reply is still a success.
    if (auto servicer = c.catalogue().find("servicer"); servicer != c.catalogue().end() && servicer->is_object())
        items.push_back(*servicer);
    return DemoReply::ok({{"ent", {{"items", items}}}});
}

// The owner's pin, pause and delete: only a teacher's own teacher-made courses. A change that cannot be kept is
// undone.
using OwnerChange = std::optional<DemoReply> (*)(CourseState&, int64_t kid, const json& body);

// The common frame for the owners' changes: check the owner, copy the state, let change edit it in
// memory, then save. A change function does not save or lock by itself.
DemoReply changeOwnCourse(Courses& c, const json& body, int64_t mid, OwnerChange change) {
    return signedIn(mid, [&] {
        std::lock_guard lock(c.state().mutex);
        const int64_t kid = demoInteger(body, "kid", kDemoWholeNumbers, 0);
        auto info = c.course(kid);
        if (!info)
            return courseGone();
        // An official course is refused even when its uid is the caller's.
        if (demoInteger(*info, "ctype", kDemoWholeNumbers, 0) != 0 ||
            demoInteger(*info, "uid", kDemoWholeNumbers, 0) != mid)
            return DemoReply::error(kRetRefused, "只能管理自己的课程");
        auto& state = c.state();
        // Copied before the change runs, as afterwards the old values would be gone. lastPin is
        // not among them: after an undo the next pin skips a number, which leaves the order right.
        const auto shut = state.shut;
        const auto pinned = state.pinned;
        const auto deleted = state.deleted;
        // A refusal returns without restoring anything, so a change function has to check its
        // request before it edits the state.
        if (auto refused = change(state, kid, body))
            return *refused;
        if (state.save())
            return DemoReply::ok();
        state.shut = shut;
        state.pinned = pinned;
        state.deleted = deleted;
        return DemoReply::error(kRetBadRequest, "保存失败，请稍后再试");
    });
}

std::optional<DemoReply> pinCourse(CourseState& state, int64_t kid, const json&) {
    // Pinning a course again gives it a new, higher number and so moves it to the front: pinned as
    // 2 with lastPin at 4, it becomes 5.
    state.pinned[kid] = ++state.lastPin;
    return std::nullopt;
}

std::optional<DemoReply> shutCourse(CourseState& state, int64_t kid, const json& body) {
    const auto shut = demoFlag(body, "shut");
    // A missing flag is refused and not taken as false, which would put the course back on sale.
    if (!shut)
        return badRequest();
    state.shut[kid] = *shut;
    return std::nullopt;
}

std::optional<DemoReply> deleteCourse(CourseState& state, int64_t kid, const json&) {
    // The course is hidden, not removed: lookups and walks skip ids in this set, while its
    // purchases and favourites stay as they are.
    state.deleted.insert(kid);
    return std::nullopt;
}

using CourseHandler = DemoReply (*)(Courses&, const json& body, int64_t mid);

// Each handler here does its own locking and sign-in check, so a new entry has to bring both where
// it needs them.
const std::pair<const char*, CourseHandler> kCourseHandlers[] = {
    {"ugc/curriculum/detail", courseDetail},
    {"ugc/curriculum/buy", buy},
    {"ugc/curriculum/buy/update", changePurchase},
    {"ugc/curriculum/collect", collect},
    {"ugc/curriculum/collectlist", favouriteCourses},
    {"ugc/curriculum/get", ownersCourses},
    {"ugc/curriculum/buylist", purchaseList},
    {"ugc/curriculum/buyone", buyersOfCourse},
    {"ugc/curriculum/official/teachers", officialTeachers},
    {"ugc/curriculum/group/list", courseGroups},
    {"ugc/curriculum/onlineservice/get", onlineService},
};

// These run inside changeOwnCourse(), which supplies the lock, the owner check, the save and the
// undo.
const std::pair<const char*, OwnerChange> kOwnerChanges[] = {
    {"ugc/curriculum/top", pinCourse},
    {"ugc/curriculum/setshut", shutCourse},
    {"ugc/curriculum/del", deleteCourse},
};

// Each lambda holds a share of the one Courses object, which keeps it alive as long as the
// handlers. A handler already under the same path is replaced.
void install(std::map<std::string, DemoHandler>& handlers, const std::shared_ptr<Courses>& courses) {
    for (const auto& entry : kCourseHandlers)
        handlers[entry.first] = [courses, handler = entry.second](const json& body, int64_t mid) {
            return handler(*courses, body, mid);
        };
    for (const auto& entry : kOwnerChanges)
        handlers[entry.first] = [courses, change = entry.second](const json& body, int64_t mid) {
            return changeOwnCourse(*courses, body, mid, change);
        };
}

} // namespace demo_courses

// The order of the steps matters: the file is loaded first, since its absence decides whether the
// favourite is seeded; the seed goes into the store before the purchases are read back from it;
// the handlers are installed last, when the state is complete. An unreadable state file throws
// before any handler is installed.
std::shared_ptr<DemoLedger> installCourseHandlers(std::map<std::string, DemoHandler>& handlers,
                                                  const std::map<std::string, json>& fixtures,
                                                  DemoCoursesOptions options) {
    // Taken out before options is moved into the Courses object, after which they could no longer
    // be read here.
    auto pinsReader = std::move(options.pinsReader);
    auto walkReader = std::move(options.walkReader);
    auto courses = std::make_shared<demo_courses::Courses>(fixtures, std::move(options));
    const bool fresh = !courses->state().load();
    courses->seed(fresh);
    courses->loadPurchases();
    // Written at once: the file of a state whose money is in the store holds no purchases.
    courses->state().save();
    courses->showKeptBalances();
    demo_courses::install(handlers, courses);
    // The reader given out holds a weak pointer, so whoever keeps it does not keep the courses
    // alive; once they are gone each course counts as unpinned.
    if (pinsReader)
        pinsReader([weak = std::weak_ptr<demo_courses::Courses>(courses)](int64_t kid) -> int64_t {
            auto kept = weak.lock();
            if (!kept)
                return 0;
            // The mutex is not recursive, so the reader must not be called by code that already
            // holds it.
            std::lock_guard lock(kept->state().mutex);
            auto it = kept->state().pinned.find(kid);
            return it == kept->state().pinned.end() ? 0 : it->second;
        });
    if (walkReader)
        walkReader([weak = std::weak_ptr<demo_courses::Courses>(courses)](const auto& visit) {
            if (auto kept = weak.lock()) {
                // Held for the whole walk, so the visitor must not call a course handler, the pin
                // reader or the ledger's purchase(): they take the same lock and the thread would
                // wait for itself.
                std::lock_guard lock(kept->state().mutex);
                kept->eachListedCourse(visit);
            }
        });
    // Handed out as the ledger, which shares the state with the handlers: a call settled through
    // it shows in the next purchase list.
    return courses;
}

} // namespace demo
