/*
 * Answers the course browsing, group, featured and search paths from two fixtures, a course walk
 * and the course detail handler. One shared Catalogue sits behind these paths: each function first
 * picks course ids, from a fixture list or by walking the courses, and coursePage then reads the
 * ids of one page through the detail handler. That handler is looked up once at installation, so
 * it must be in the map by then. The fixtures are held by reference and must outlive the installed
 * handlers.
 */
#include "DemoCatalogue.h"
#include "DemoJson.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace demo {

using nlohmann::json;

// Names of their own: the demo service's sources share unity batches.
namespace demo_catalogue {

constexpr char kCatalogueFixture[] = "ugc/curriculum/demo_catalogue";
constexpr char kListsFixture[] = "ugc/curriculum/demo_catalogue_lists";
constexpr int64_t kPageSize = 20;
// Longer keywords match nothing a title holds; no need to search with them.
constexpr size_t kMaxKeywordBytes = 200;
// The combined search shows this many courses before its "查看全部".
constexpr int64_t kCombinedCourses = 3;

// A missing or misshapen fixture reads as one shared empty object, so callers can chain lookups
// without null checks. The result refers into the map and is valid only as long as the map's
// entry.
const json& objectFixture(const std::map<std::string, json>& fixtures, const char* name) {
    static const json empty = json::object();
    auto it = fixtures.find(name);
    return it != fixtures.end() && it->second.is_object() ? it->second : empty;
}

// Returns a reference into the given object, so that object must outlive the result. A missing
// key, another type or a non-object gives the shared empty array.
const json& arrayAt(const json& object, const char* key) {
    static const json empty = json::array();
    auto it = object.is_object() ? object.find(key) : object.end();
    return it != object.end() && it->is_array() ? *it : empty;
}

// Same contract as arrayAt, for a nested object; calls can be nested because the fallback is
// itself an object.
const json& objectAt(const json& object, const char* key) {
    static const json empty = json::object();
    auto it = object.is_object() ? object.find(key) : object.end();
    return it != object.end() && it->is_object() ? *it : empty;
}

// One page of the items from the request's offset.
json pageOf(const std::vector<json>& items, const json& body, int64_t pageSize = kPageSize) {
    const int64_t total = static_cast<int64_t>(items.size());
    // An offset outside the list is pulled to its ends instead of failing: with 45 items, offset
    // 60 becomes 45 and gives an empty last page.
    const int64_t from = std::clamp<int64_t>(demoInteger(body, "offset", kDemoWholeNumbers, 0), 0, total);
    const int64_t to = std::min(total, from + pageSize);
    // The returned offset is where the next page starts. With 45 items, offset 20 returns items 20
    // to 39, offset 40 and more true; offset 40 then returns the last five and more false.
    return {
        {"offset", to}, {"more", to < total}, {"items", std::vector<json>(items.begin() + from, items.begin() + to)}};
}

// Works byte by byte. The unsigned char parameter matters: std::tolower is undefined for negative
// values, which the bytes of UTF-8 Chinese text would be where char is signed.
std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Whether the text at the key holds the lowered keyword, ASCII letters of any case; no copy of the text.
bool holds(const json& object, const char* key, const std::string& keyword) {
    if (!object.is_object())
        return false;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return false;
    const auto& text = it->get_ref<const std::string&>();
    // Only the text's side is lowered during the comparison, so a keyword with capitals would
    // never match them. An empty keyword would match any non-empty text; searchCourses turns it
    // away before it gets here.
    return std::search(text.begin(), text.end(), keyword.begin(), keyword.end(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
           }) != text.end();
}

// Read-only view shared by the handlers: its methods are const and keep nothing between requests,
// so each answer is built from the fixtures, the walk and the detail handler at that moment.
class Catalogue {
public:
    // Both functions may be empty: without a walk matching() finds nothing, and without a detail
    // handler no course counts as listed.
    Catalogue(const std::map<std::string, json>& fixtures, DemoHandler detail, DemoCourseWalk walk)
        : fixtures_(fixtures), detail_(std::move(detail)), walk_(std::move(walk)) {}

    const json& subjects() const { return arrayAt(objectFixture(fixtures_, kCatalogueFixture), "categories"); }
    const json& groups() const { return arrayAt(objectFixture(fixtures_, kCatalogueFixture), "groups"); }
    const json& lists() const { return objectFixture(fixtures_, kListsFixture); }
    json servicer() const { return objectAt(objectFixture(fixtures_, kCatalogueFixture), "servicer"); }

    // The first entry with the id wins and is returned as a copy, which the reply can take over;
    // an unknown id gives nothing.
    std::optional<json> subject(int64_t id) const {
        for (const auto& s : subjects())
            if (demoInteger(s, "ccid", kDemoWholeNumbers, 0) == id)
                return s;
        return std::nullopt;
    }

    // An entry without a readable gtype compares as an empty string, and entries that are not
    // objects are skipped.
    std::optional<json> group(const std::string& type) const {
        for (const auto& g : groups())
            if (g.is_object() && demoText(g, "gtype").value_or(std::string()) == type)
                return g;
        return std::nullopt;
    }

    // The courses the catalogue lists that keep() keeps, in the catalogue's order. Reads each course as kept,
    // without its page: a search over the whole catalogue costs a look at each course, not a page of each.
    std::vector<int64_t> matching(const std::function<bool(const json&)>& keep) const {
        std::vector<int64_t> ids;
        // Calling an empty std::function throws, so a missing walk has to end in an empty list
        // here.
        if (walk_)
            walk_([&](const json& course) {
                // The callback returns true for kept and skipped courses alike; a match must not
                // end the search, since the caller needs the full number of ids for paging.
                if (keep(course))
                    ids.push_back(demoInteger(course, "kid", kDemoWholeNumbers, 0));
                return true;
            });
        return ids;
    }

    // The ids of a fixture's list that the catalogue still lists.
    std::vector<int64_t> stillListed(const std::vector<int64_t>& ids) const {
        // Filters before paging, so offsets and "more" count only courses that can be shown: of
        // three ids with one paused, the total is two. Each id costs a detail call here, and
        // coursePage reads those of its page again.
        std::vector<int64_t> out;
        for (int64_t kid : ids)
            if (listed(kid))
                out.push_back(kid);
        return out;
    }

    // Keeps the fixture's order and any duplicates. Entries that are not integers, such as "12" in
    // quotes or 12.0, are dropped.
    static std::vector<int64_t> idsIn(const json& array) {
        std::vector<int64_t> ids;
        for (const auto& id : array)
            if (id.is_number_integer())
                ids.push_back(id.get<int64_t>());
        return ids;
    }

    // A course as its page shows it, with its teacher and the teacher's list price; nothing when it is gone or
    // paused.
    struct Listed {
        json info;
        json users = json::array();
        json durs = json::array();
    };
    // Joins the detail reply's three parts into one value. Coupling to know: the course comes from
    // ent.info, the people and prices from ext.users and ext.durs.
    std::optional<Listed> listed(int64_t kid) const {
        if (!detail_)
            return std::nullopt;
        // Asks with user id 0, not with the id of whoever sent the request, so the listing is the
        // same for everyone.
        DemoReply reply = detail_({{"kid", kid}}, 0);
        if (reply.ret != 1)
            return std::nullopt;
        // info and ext refer into reply.data, so reply has to stay alive until the end; Listed
        // takes copies.
        const json& info = objectAt(objectAt(reply.data, "ent"), "info");
        // A course without a "shut" field counts as open.
        if (info.empty() || info.value("shut", false))
            return std::nullopt;
        Listed out{info};
        const int64_t owner = demoInteger(info, "uid", kDemoWholeNumbers, 0);
        const json& ext = objectAt(reply.data, "ext");
        // Ids that cannot be read fall back to 0. The owner > 0 test keeps a course without an
        // owner from picking up people or prices that have no id either.
        for (const auto& user : arrayAt(ext, "users"))
            if (owner > 0 && demoInteger(user, "id", kDemoWholeNumbers, 0) == owner)
                out.users.push_back(user);
        for (const auto& dur : arrayAt(ext, "durs"))
            if (owner > 0 && demoInteger(dur, "uid", kDemoWholeNumbers, 0) == owner)
                out.durs.push_back(dur);
        return out;
    }

    // One page of the listed courses of those ids with their teachers and prices; only the page's courses are read
    // whole. One gone since the ids were taken leaves the page a course short.
    DemoReply coursePage(const std::vector<int64_t>& ids, const json& body, json ent = json::object(),
                         json ext = json::object(), int64_t pageSize = kPageSize) const {
        // Counts the ids, not the courses read, so the page bounds are fixed before any detail
        // call.
        const int64_t total = static_cast<int64_t>(ids.size());
        const int64_t from = std::clamp<int64_t>(demoInteger(body, "offset", kDemoWholeNumbers, 0), 0, total);
        const int64_t to = std::min(total, from + pageSize);
        std::set<int64_t> owners;
        json items = json::array();
        json users = json::array();
        json durs = json::array();
        for (int64_t i = from; i < to; ++i) {
            auto course = listed(ids[static_cast<size_t>(i)]);
            // The page is not refilled from later ids, and the offset still moves on to the page's
            // end, so the next page neither repeats nor skips a course.
            if (!course)
                continue;
            items.push_back(course->info);
            // insert reports false for an owner already met on this page. A teacher with four
            // courses here therefore appears once in users, and her prices once in durs.
            if (!owners.insert(demoInteger(course->info, "uid", kDemoWholeNumbers, 0)).second)
                continue;
            for (auto& user : course->users)
                users.push_back(std::move(user));
            for (auto& dur : course->durs)
                durs.push_back(std::move(dur));
        }
        // Merged over the caller's ent, so extra fields such as a title stay while the paging
        // fields are set here.
        ent.update(json{{"offset", to}, {"more", to < total}, {"items", std::move(items)}});
        // Overwrites only users and durs; what the caller put in ext, such as the category or the
        // group, is left in place.
        ext["users"] = std::move(users);
        ext["durs"] = std::move(durs);
        return DemoReply::ok({{"ent", std::move(ent)}, {"ext", std::move(ext)}});
    }

private:
    // A reference, not a copy: the map must live as long as the handlers that share this
    // catalogue.
    const std::map<std::string, json>& fixtures_;
    DemoHandler detail_;
    DemoCourseWalk walk_;
};

// The catalogue's paths, each answered from the one catalogue.
DemoReply subjectList(const Catalogue& catalogue, const json& body) {
    const json& subjects = catalogue.subjects();
    return DemoReply::ok({{"ent", pageOf(std::vector<json>(subjects.begin(), subjects.end()), body)}});
}

// Takes a body only to fit the handler table; the head is the same for every request and is not
// paged.
DemoReply groupHead(const Catalogue& catalogue, const json&) {
    const json& head = objectAt(catalogue.lists(), "head");
    json cate = json::array();
    // Ids with no matching subject are left out, so the row can be shorter than the fixture's
    // list.
    for (int64_t id : Catalogue::idsIn(arrayAt(head, "subjects")))
        if (auto subject = catalogue.subject(id))
            cate.push_back(*subject);
    auto groupsOf = [&](const char* key) {
        json row = json::array();
        // The type check comes before get, which would throw on an entry that is not a string;
        // such entries and unknown types are skipped.
        for (const auto& type : arrayAt(head, key))
            if (auto group = type.is_string() ? catalogue.group(type.get<std::string>()) : std::nullopt)
                row.push_back(*group);
        return row;
    };
    return DemoReply::ok({{"ent", {{"cate", cate}, {"spec1", groupsOf("spec1")}, {"spec2", groupsOf("spec2")}}}});
}

// The title fields go into ent beside the paging fields, and a missing one becomes an empty
// string.
DemoReply specialCourses(const Catalogue& catalogue, const json& body) {
    const json& special = objectAt(catalogue.lists(), "special");
    return catalogue.coursePage(catalogue.stillListed(Catalogue::idsIn(arrayAt(special, "courses"))), body,
                                {{"title", special.value("title", "")}, {"title_en", special.value("title_en", "")}});
}

DemoReply featuredCourses(const Catalogue& catalogue, const json& body) {
    const json& featured = objectAt(catalogue.lists(), "featured");
    // Only ctype 1 selects the official list; an absent ctype or another number gives the
    // teachers' list with its own title.
    const bool official = demoInteger(body, "ctype", kDemoWholeNumbers, 0) == 1;
    return catalogue.coursePage(
        catalogue.stillListed(Catalogue::idsIn(arrayAt(featured, official ? "official" : "teacher"))), body,
        {{"title", featured.value(official ? "officialTitle" : "teacherTitle", "")}});
}

// Builds its list by walking the whole catalogue, unlike the group and featured lists, whose ids
// come from a fixture.
DemoReply subjectCourses(const Catalogue& catalogue, const json& body) {
    const int64_t subjectId = demoInteger(body, "category2", kDemoWholeNumbers, 0);
    const int64_t subSubjectId = demoInteger(body, "subcategory2", kDemoWholeNumbers, 0);
    // Three cases: no ctype means courses of every type, a readable one must match exactly, and an
    // unreadable one becomes -1 so that it is not mistaken for a request for type 0.
    const std::optional<int64_t> type = body.contains("ctype")
                                            ? std::optional<int64_t>(demoInteger(body, "ctype", kDemoWholeNumbers, -1))
                                            : std::nullopt;
    json ext = json::object();
    if (auto subject = catalogue.subject(subjectId))
        ext["category"] = *subject;
    return catalogue.coursePage(catalogue.matching([&](const json& info) {
        // A sub-subject of 0 or none means the whole subject. Mind the spelling: the request sends
        // "subcategory2" while a course holds "subCategory2".
        return demoInteger(info, "category2", kDemoWholeNumbers, 0) == subjectId &&
               (subSubjectId == 0 || demoInteger(info, "subCategory2", kDemoWholeNumbers, 0) == subSubjectId) &&
               (!type || demoInteger(info, "ctype", kDemoWholeNumbers, 0) == *type);
    }),
                                body, json::object(), std::move(ext));
}

// The type is used twice: to find the group's description in the catalogue fixture and as the key
// of its course ids in the lists fixture.
DemoReply groupCourses(const Catalogue& catalogue, const json& body) {
    const std::string type = demoText(body, "gtype").value_or(std::string());
    auto group = catalogue.group(type);
    // An unknown group is a successful reply with an empty page, in the same shape as a filled
    // one, not an error.
    if (!group)
        return DemoReply::ok({{"ent", pageOf({}, body)}, {"ext", {{"users", json::array()}, {"durs", json::array()}}}});
    const json& byGroup = objectAt(catalogue.lists(), "groups");
    return catalogue.coursePage(catalogue.stillListed(Catalogue::idsIn(arrayAt(byGroup, type.c_str()))), body,
                                json::object(), {{"group", *group}, {"onlineservice", catalogue.servicer()}});
}

DemoReply searchCourses(const Catalogue& catalogue, const json& body, int64_t pageSize) {
    // Lowered once here because holds() expects it; the length limit then applies to bytes, not
    // characters.
    const std::string keyword = lowered(demoText(body, "key").value_or(std::string()));
    if (keyword.empty() || keyword.size() > kMaxKeywordBytes)
        return catalogue.coursePage({}, body, json::object(), json::object(), pageSize);
    // A course matches when the keyword is in its title or its text. The keyword is one unbroken
    // piece; spaces in it are not treated as separators.
    return catalogue.coursePage(catalogue.matching([&](const json& info) {
        return holds(info, "title", keyword) || holds(info, "text", keyword);
    }),
                                body, json::object(), json::object(), pageSize);
}

// Gives the search the two-parameter form that the handler table's function pointers need.
DemoReply searchCoursePage(const Catalogue& catalogue, const json& body) {
    return searchCourses(catalogue, body, kPageSize);
}

// The combined search's course group: the first courses of the course search, with its "more".
DemoReply withCourseGroup(const Catalogue& catalogue, DemoReply combined, const json& body) {
    // A failed or oddly shaped reply passes through unchanged, so adding courses cannot hide the
    // first search's own result.
    if (combined.ret != 1 || !combined.data.is_object())
        return combined;
    auto ent = combined.data.find("ent");
    if (ent == combined.data.end() || !ent->is_object())
        return combined;
    // The offset is set to 0 because the request's own offset must not shift this short preview.
    // The contains test is needed since reading a missing key of a const json object is undefined.
    json first = {{"key", body.contains("key") ? body["key"] : json()}, {"offset", 0}};
    (*ent)["curriculum"] = {{"data", searchCourses(catalogue, first, kCombinedCourses).data}};
    return combined;
}

} // namespace demo_catalogue

void installCatalogueHandlers(std::map<std::string, DemoHandler>& handlers, const std::map<std::string, json>& fixtures,
                              DemoCourseWalk walk) {
    using namespace demo_catalogue;
    // The handler found now is copied into the catalogue; replacing it in the map later does not
    // change what these paths read.
    auto detail = handlers.find("ugc/curriculum/detail");
    auto catalogue = std::make_shared<const Catalogue>(
        fixtures, detail != handlers.end() ? detail->second : DemoHandler(), std::move(walk));
    using Answer = DemoReply (*)(const Catalogue&, const json& body);
    const std::pair<const char*, Answer> table[] = {
        {"ugc/curriculum/catelist", &subjectList},   {"ugc/curriculum/group/spec", &groupHead},
        {"ugc/curriculum/spec", &specialCourses},    {"ugc/curriculum/good", &featuredCourses},
        {"ugc/curriculum/banner", &subjectCourses},  {"ugc/curriculum/group/have", &groupCourses},
        {"ugc/curriculum/search", &searchCoursePage}};
    for (const auto& [path, entry] : table)
        handlers[path] = [catalogue, answer = entry](const json& body, int64_t) { return answer(*catalogue, body); };
    // Wraps the search only if one is already installed. The lambda's copy is made before the
    // assignment, so teachers is the earlier handler and not the wrapper itself.
    if (auto combined = handlers.find("account/search/combine"); combined != handlers.end() && combined->second)
        combined->second = [catalogue, teachers = combined->second](const json& body, int64_t mid) {
            return withCourseGroup(*catalogue, teachers(body, mid), body);
        };
}
} // namespace demo
