// Teacher search: the keyword marking, the introduction cut, the combined search and the two paged lists.

#include "Modules/ShellTest.h"

#include "Discovery/MVSearchCourseSource.h"
#include "Discovery/MVSearchHighlight.h"
#include "Discovery/MVSearchTeacherModel.h"

#include "Base/QBHttpRequest/QBError.h"
#include "Interface/Skin/MVPalette.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;
using Range = MVSearchHighlight::Range;

namespace {

// The avatar is made from the id, so a wrong pairing of person and list item shows in the picture
// as well as in the name.
json person(int64_t mid, const std::string& name, const std::string& sign = "") {
    return {{"id", mid}, {"name", name}, {"sign", sign}, {"avatar", "http://a/" + std::to_string(mid)}};
}

// A list reply of items {"id", "duration"}, with the persons given.
json listReply(const std::vector<int64_t>& mids, bool more, const json& users, int64_t offset = 0) {
    // The items carry ids and durations, the persons come apart from them under ext, and the model
    // has to join the two by id. A duration is a hundred times the id, so item 9 brings 900 with
    // or without a person.
    json items = json::array();
    for (auto mid : mids)
        items.push_back({{"id", mid}, {"duration", mid * 100}});
    return {{"ent", {{"offset", offset}, {"more", more}, {"items", items}}}, {"ext", {{"users", users}}}};
}

std::vector<int64_t> mids(const std::vector<std::shared_ptr<MVTeacherModel>>& teachers) {
    std::vector<int64_t> mids;
    for (const auto& teacher : teachers)
        mids.push_back(teacher->mid);
    return mids;
}

std::vector<int64_t> mids(const QBListModel& list) {
    std::vector<int64_t> mids;
    // The list holds items of a base type. The cast is used unchecked, so this helper is for lists
    // in which each item is a teacher.
    for (const auto& item : list.list())
        mids.push_back(std::dynamic_pointer_cast<MVTeacherModel>(item)->mid);
    return mids;
}

// Courses as the catalogue will give them: here just a titled model per item.
struct TitleCourse : QBModelOf<TitleCourse, QBModel, "TitleCourse"> {
    std::string title;
    static void describeProperties(QBPropertyTable<TitleCourse>& table) {
        table.property("title", &TitleCourse::title);
    }
};
// Takes the place of the shared course source, so the test can see what the search does with a
// course group without needing real course models.
struct TitleCourseSource : MVSearchCourseStandIn {
    std::vector<std::shared_ptr<QBModel>> coursesFromSearchGroup(const json& listReply) override {
        std::vector<std::shared_ptr<QBModel>> courses;
        // A course group of another shape gives no courses. Without this check, at("ent") would
        // throw on a text such as "not a list".
        if (!listReply.is_object() || !listReply.contains("ent"))
            return courses;
        for (const auto& item : listReply.at("ent").at("items")) {
            auto course = TitleCourse::create();
            course->title = item.value("title", "");
            courses.push_back(course);
        }
        return courses;
    }
};

class SearchTeacherModelTest : public ShellTest {
protected:
    // Three states in two fields: still running, succeeded, or failed. cancelled is set by the
    // failure callback alone, so having a value means failure, and the value tells a cancellation
    // from a real error.
    struct Outcome {
        bool succeeded = false;
        std::optional<bool> cancelled;
        std::string message;
        bool done() const { return succeeded || cancelled.has_value(); }
    };

    // Starts a search and returns without waiting, so that several can be under way at once. The
    // callbacks keep a reference to outcome, which therefore has to outlive the search.
    void search(const std::shared_ptr<MVSearchTeacherModel>& model, const std::string& keyword, Outcome& outcome) {
        model->searchWithKeyword(
            keyword, [&outcome] { outcome.succeeded = true; },
            [&outcome](const QBError& error) {
                outcome.cancelled = error.isCancel;
                outcome.message = error.errMessage.value_or("");
            });
    }

    // A page, run until its reply was applied; the failure when there was one.
    std::optional<QBError> load(QBListModel& list, bool first) {
        // Set by both callbacks, so the wait ends either way. An empty result stands for a page
        // that was applied, a filled one for the error it failed with.
        bool done = false;
        std::optional<QBError> failure;
        list.getListAtFirst(
            first, [&] { done = true; },
            [&](const QBError& error) {
                failure = error;
                done = true;
            });
        EXPECT_TRUE(loop().runUntil([&] { return done; }));
        return failure;
    }
};

} // namespace

TEST(SearchHighlightTest, FindsTheFirstOccurrenceWithoutCaseInUtf16Units) {
    // A range is a location and a length in UTF-16 units. Where there is nothing to mark the
    // answer is nullopt, and an empty keyword belongs there too instead of matching with length 0
    // at the start.
    struct Case {
        const char* text;
        const char* keyword;
        std::optional<Range> range;
    };
    // Counting bytes would fail here: 拼读 starts after two characters, which are six bytes in
    // UTF-8, and its location is 2. In the case with the two stray bytes, each counts one and the
    // blank one more, which puts Bob at 3.
    const std::vector<Case> cases = {
        {"Emma emma", "emMA", Range{0, 4}},
        {"the TEACHER teacher", "teacher", Range{4, 7}},
        {"自然拼读老师", "拼读", Range{2, 2}},
        // Each emoji counts two units.
        {"😀😀Amy", "amy", Range{4, 3}},
        {"Amy😀x", "😀", Range{3, 2}},
        // Greek final sigma folds as sigma; the Kelvin sign folds as k: both keep their one unit.
        {"ΟΔΥΣΣΕΥΣ", "ς", Range{3, 1}},
        {"\u212Aing", "king", Range{0, 4}},
        // A byte that is not UTF-8 counts as one character and still lets the match be found after it.
        {"\xff\xfe Bob", "bob", Range{3, 3}},
        {"Bob", "", std::nullopt},
        {"", "a", std::nullopt},
        {"Bob", "Bobby", std::nullopt},
        {"Bob", "x", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.keyword);
        EXPECT_EQ(MVSearchHighlight::rangeOfKeyword(c.text, c.keyword), c.range);
    }
}

TEST(SearchHighlightTest, MarksOnlyTheMatchGreenOverBodyText) {
    // The text has 13 units and the keyword occurs in it twice, at 0 and at 9. The second
    // occurrence stays unmarked.
    auto text = MVSearchHighlight::highlightedText("Emma and emma", "EMMA");
    ASSERT_EQ(text.runs().size(), 2u);
    EXPECT_EQ(text.runs()[0].location, 0u);
    EXPECT_EQ(text.runs()[0].length, 13u);
    EXPECT_EQ(text.runs()[0].attributes.color, MVPalette::kTextBody);
    EXPECT_EQ(text.runs()[0].attributes.font->pointSize(), 16);
    EXPECT_EQ(text.runs()[1].location, 0u);
    // The runs overlap: the body run spans the whole text, and the green one follows it over units
    // 0 to 3, so the body style is not split around the match.
    EXPECT_EQ(text.runs()[1].length, 4u);
    EXPECT_EQ(text.runs()[1].attributes.color, MVPalette::kGreen);
    // No match: only the body run.
    EXPECT_EQ(MVSearchHighlight::highlightedText("Emma", "zoe").runs().size(), 1u);
}

TEST(SearchHighlightTest, IntroductionsAreBroughtForwardToALateMatch) {
    const std::string digits = "0123456789012345678901234"; // 25 units
    // match is the place in the shown text, not in the sign. The two differ as soon as something
    // is cut off and the ellipsis is put in front.
    struct Case {
        std::string sign;
        std::string keyword;
        std::string shown;
        std::optional<Range> match;
    };
    // A match at 20 or before leaves the text whole. A later one keeps the 20 units before it, so
    // with the three dots it lands at 3 + 20 = 23. Where the cut moves back to the start of a
    // character, the match moves along: the split emoji takes one unit more and gives 24, the flag
    // two more and gives 25.
    const std::vector<Case> cases = {
        // A match at 25: "..." and the text from 5, the match at 23.
        {digits + "KEY tail", "key", "..." + digits.substr(5) + "KEY tail", Range{23, 3}},
        // At 20 the whole text; at 21 the cut starts at 1.
        {digits.substr(0, 20) + "key", "key", digits.substr(0, 20) + "key", Range{20, 3}},
        {digits.substr(0, 21) + "key", "key", "..." + digits.substr(1, 20) + "key", Range{23, 3}},
        // Line breaks become blanks before anything is counted.
        {"one\ntwo\nkey", "KEY", "one two key", Range{8, 3}},
        // A cut that would fall between the halves of an emoji takes the whole emoji.
        {"0123😀" + std::string("0123456789012345678") + "key", "key",
         "...😀" + std::string("0123456789012345678") + "key", Range{24, 3}},
        // Chinese counts one unit a character.
        {"这是一段很长的老师简介文字用来测试截断的位置是否正确然后是关键词", "关键词",
         "...简介文字用来测试截断的位置是否正确然后是关键词", Range{23, 3}},
        {"no match here", "zzz", "no match here", std::nullopt},
        {"", "a", "", std::nullopt},
        // The keyword "..." is marked where it was found, not in the ellipsis added before it.
        {digits + "...", "...", "..." + digits.substr(5) + "...", Range{23, 3}},
        // A cut inside what a reader sees as one character goes back to its start: not half a flag (the cut
        // at 4, between its two letters), nor an accent without its letter (at 5), nor a skin tone without its
        // hand (at 3).
        {"ab🇺🇸" + digits.substr(0, 18) + "key", "key", "...🇺🇸" + digits.substr(0, 18) + "key", Range{25, 3}},
        {"abcde\u0301" + digits.substr(0, 19) + "key", "key", "...e\u0301" + digits.substr(0, 19) + "key",
         Range{24, 3}},
        {"a👍🏽" + digits.substr(0, 18) + "key", "key", "...👍🏽" + digits.substr(0, 18) + "key", Range{25, 3}},
        // One character reaching back to the start (a family of four, 11 units): nothing is cut.
        {"👨‍👩‍👧‍👦" + digits.substr(0, 14) + "key", "key",
         "👨‍👩‍👧‍👦" + digits.substr(0, 14) + "key", Range{25, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sign);
        // Both results come from one call, so the range always belongs to the text it is returned
        // with. Searching the shown text again would go wrong for the keyword "...", which would
        // be found at 0 instead of 23.
        auto shown = MVSearchHighlight::shownSign(c.sign, c.keyword);
        EXPECT_EQ(shown.text, c.shown);
        EXPECT_EQ(shown.match, c.match);
    }
}

// Each group in the combined reply is a list reply of its own under data, with its own items, more
// flag and persons. The three lists are therefore filled and flagged independently of each other.
TEST_F(SearchTeacherModelTest, CombinedSearchReadsEachGroupAndMissingOnesAsEmpty) {
    MVSearchCourseSource::setShared(std::make_shared<TitleCourseSource>());
    const std::string path = apiPath(MVSearchTeacherModel::kPath);
    const json users = json::array({person(1, "Emma"), person(2, "Emily", "I teach phonics")});
    // Made without items for the sake of its outer shape and its more flag of true. The items are
    // then replaced by titles, since courses have no id and duration here.
    json courses = listReply({}, true, json::array());
    courses["ent"]["items"] = json::array({{{"title", "Phonics 1"}}, {{"title", "Phonics 2"}}});
    // 9 is not among the persons; 1 comes twice and stays twice.
    service->enqueue(path, FakeReply::envelope({{"ent",
                                                 {{"name", {{"data", listReply({1, 9, 1}, true, users)}}},
                                                  {"sign", {{"data", listReply({2}, false, users)}}},
                                                  {"curriculum", {{"data", courses}}}}}}));
    auto model = MVSearchTeacherModel::create();
    Outcome outcome;
    search(model, "em", outcome);
    ASSERT_TRUE(loop().runUntil([&] { return outcome.done(); }));
    ASSERT_TRUE(outcome.succeeded);

    auto sent = service->requestsTo(path);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].json->at("key"), "em");
    // The combined search is not paged. Further results of a group come from the paged lists,
    // which do send an offset.
    EXPECT_FALSE(sent[0].json->contains("offset"));

    EXPECT_EQ(mids(model->teacherNameList), (std::vector<int64_t>{1, 9, 1}));
    EXPECT_TRUE(model->teacherNameListHasMore);
    EXPECT_EQ(model->teacherNameList[0]->realname(), "Emma");
    EXPECT_EQ(model->teacherNameList[0]->duration, 100);
    EXPECT_EQ(model->teacherNameList[0]->avatarThumbUrl, "http://a/1");
    // Without its person only the id and the time taught.
    EXPECT_EQ(model->teacherNameList[1]->duration, 900);
    EXPECT_FALSE(model->teacherNameList[1]->name.has_value());
    EXPECT_EQ(mids(model->teacherSignList), (std::vector<int64_t>{2}));
    EXPECT_EQ(model->teacherSignList[0]->sign, "I teach phonics");
    EXPECT_FALSE(model->teacherSignListHasMore);
    ASSERT_EQ(model->courseNameList.size(), 2u);
    // The list holds base models. The cast is sound because TitleCourseSource, set at the start of
    // the test, makes nothing but TitleCourse.
    EXPECT_EQ(std::static_pointer_cast<TitleCourse>(model->courseNameList[1])->title, "Phonics 2");
    EXPECT_TRUE(model->courseNameListHasMore);

    // A later reply without the introduction group and with odd shapes replaces everything.
    service->enqueue(path, FakeReply::envelope({{"ent",
                                                 {{"name", {{"data", listReply({2}, false, users)}}},
                                                  {"curriculum", {{"data", "not a list"}}},
                                                  {"sign", 7}}}}));
    // A fresh outcome for the second search: the first one is already done, and waiting on it
    // again would end before the new reply had come.
    Outcome second;
    search(model, "emi", second);
    ASSERT_TRUE(loop().runUntil([&] { return second.done(); }));
    ASSERT_TRUE(second.succeeded);
    EXPECT_EQ(mids(model->teacherNameList), (std::vector<int64_t>{2}));
    EXPECT_FALSE(model->teacherNameListHasMore);
    EXPECT_TRUE(model->teacherSignList.empty());
    EXPECT_FALSE(model->teacherSignListHasMore);
    EXPECT_TRUE(model->courseNameList.empty());
    // This flag was true after the first search, as was the one for names. Finding both false
    // shows that a group's flag is reset together with its list, also when the group cannot be
    // read.
    EXPECT_FALSE(model->courseNameListHasMore);
}

// No course source is set in this test, so the search uses the one shared by default. The reply
// does hold a course, so the empty list comes from the source and not from a lack of data, and the
// search as a whole still succeeds.
TEST_F(SearchTeacherModelTest, TheStandInFindsNoCourses) {
    const std::string path = apiPath(MVSearchTeacherModel::kPath);
    json courses = listReply({}, false, json::array());
    courses["ent"]["items"] = json::array({{{"title", "Phonics 1"}}});
    service->enqueue(path, FakeReply::envelope({{"ent", {{"curriculum", {{"data", courses}}}}}}));
    auto model = MVSearchTeacherModel::create();
    Outcome outcome;
    search(model, "p", outcome);
    ASSERT_TRUE(loop().runUntil([&] { return outcome.done(); }));
    EXPECT_TRUE(outcome.succeeded);
    EXPECT_TRUE(model->courseNameList.empty());
}

TEST_F(SearchTeacherModelTest, EachKeystrokeCancelsTheSearchBeforeItAndOnlyTheLastIsStored) {
    const std::string path = apiPath(MVSearchTeacherModel::kPath);
    // Every reply names the teacher after the key; the first two are held so that they are still running.
    service->on(path, [](const testing_support::ReceivedRequest& request) {
        const std::string key = request.json ? request.json->value("key", "") : "";
        // The id is the length of the key, so a, ab and abc give teachers 1, 2 and 3, and the list
        // at the end tells which reply was stored.
        const int64_t mid = static_cast<int64_t>(key.size());
        auto reply = FakeReply::envelope(
            {{"ent", {{"name", {{"data", listReply({mid}, false, json::array({person(mid, key)}))}}}}}});
        return key.size() < 3 ? reply.heldUntilReleased() : reply;
    });
    auto model = MVSearchTeacherModel::create();
    Outcome first, second, third;
    // The three searches start before the loop runs again, as with quick typing. The model alone
    // has to cancel the one before; the test cancels nothing itself.
    search(model, "a", first);
    search(model, "ab", second);
    search(model, "abc", third);
    ASSERT_TRUE(loop().runUntil([&] { return first.done() && second.done() && third.done(); }));
    // Released after all three have ended. The first two cannot have waited for their replies, so
    // their end came from being cancelled.
    service->releaseHeld();
    // Compared with true and not just checked for a value, because an ordinary failure would set
    // cancelled to false, and a success would leave it empty.
    EXPECT_EQ(first.cancelled, true);
    EXPECT_EQ(second.cancelled, true);
    ASSERT_TRUE(third.succeeded);
    EXPECT_EQ(mids(model->teacherNameList), (std::vector<int64_t>{3}));
    EXPECT_EQ(model->teacherNameList[0]->realname(), "abc");
}

TEST_F(SearchTeacherModelTest, AFailedSearchKeepsTheResultsAndHandsOnTheMessage) {
    const std::string path = apiPath(MVSearchTeacherModel::kPath);
    service->enqueue(path,
                     FakeReply::envelope({{"ent", {{"name", {{"data", listReply({1}, false, json::array())}}}}}}));
    // The second reply carries an error code, so this search gets as far as the service and fails
    // there, unlike one cancelled by a newer search.
    service->enqueue(path, FakeReply::envelope({}, -4, "服务繁忙"));
    auto model = MVSearchTeacherModel::create();
    Outcome ok, failed;
    search(model, "a", ok);
    ASSERT_TRUE(loop().runUntil([&] { return ok.done(); }));
    search(model, "ab", failed);
    ASSERT_TRUE(loop().runUntil([&] { return failed.done(); }));
    // false, not empty: the failure callback ran, and the error was not a cancellation. A caller
    // can thus show the message here and stay quiet when a newer search took over.
    EXPECT_EQ(failed.cancelled, false);
    EXPECT_EQ(failed.message, "服务繁忙");
    EXPECT_EQ(mids(model->teacherNameList), (std::vector<int64_t>{1}));
}

// Names and introductions are searched by two list models with the same rules, so one script runs
// against both through their common base class.
TEST_F(SearchTeacherModelTest, PagedListsSendTheKeyAndAddOnlyTeachersNotListedYet) {
    struct Case {
        std::shared_ptr<QBListModel> list;
        const char* path;
    };
    auto names = MVSearchTeacherNameListModel::create();
    // The keyword is a plain field that the request reads, so it has to be set before the first
    // page is asked for.
    names->keyword = "em";
    auto signs = MVSearchTeacherSignListModel::create();
    signs->keyword = "em";
    for (const auto& c : std::vector<Case>{{names, MVSearchTeacherNameListModel::kPath},
                                           {signs, MVSearchTeacherSignListModel::kPath}}) {
        SCOPED_TRACE(c.path);
        const std::string path = apiPath(c.path);
        const json users = json::array({person(1, "Emma"), person(2, "Emily"), person(3, "Emmett")});
        // The offset of 2 given here is what the second request has to send back, as checked at
        // the end.
        service->enqueue(path, FakeReply::envelope(listReply({1, 2}, true, users, 2)));
        // The next page repeats 2 and holds 3 twice: 2 goes, both 3s stay.
        service->enqueue(path, FakeReply::envelope(listReply({2, 3, 3}, true, users, 5)));
        service->enqueue(path, FakeReply::envelope({}, -4, "服务繁忙"));

        // load returns the failure, so false means here that the page came in and was applied.
        EXPECT_FALSE(load(*c.list, true));
        EXPECT_FALSE(load(*c.list, false));
        EXPECT_EQ(mids(*c.list), (std::vector<int64_t>{1, 2, 3, 3}));
        // Index 2 is the first teacher added by the second page, so the name shows that persons
        // are joined on later pages too, and not just on the first.
        EXPECT_EQ(std::dynamic_pointer_cast<MVTeacherModel>(c.list->list()[2])->realname(), "Emmett");
        EXPECT_EQ(std::dynamic_pointer_cast<MVTeacherModel>(c.list->list()[2])->duration, 300);
        // A failed page leaves the list.
        EXPECT_TRUE(load(*c.list, false));
        EXPECT_EQ(c.list->list().size(), 4u);

        auto sent = service->requestsTo(path);
        // The failed request is counted as well. It was sent like the others; what it must not do
        // is change the list.
        ASSERT_EQ(sent.size(), 3u);
        EXPECT_EQ(sent[0].json->at("offset"), 0);
        EXPECT_EQ(sent[0].json->at("key"), "em");
        EXPECT_EQ(sent[1].json->at("offset"), 2);
        // These lists leave the page size to the service, whereas the recommended list sends a
        // limit of 24.
        EXPECT_FALSE(sent[0].json->contains("limit"));
    }
}

// A reply to an old keyword must not end up under a new one. The first page for a is kept waiting
// while the keyword changes and another first page is asked for, and a has to end as cancelled.
TEST_F(SearchTeacherModelTest, ANewFirstPageCancelsThePageStillRunning) {
    const std::string path = apiPath(MVSearchTeacherNameListModel::kPath);
    service->on(path, [](const testing_support::ReceivedRequest& request) {
        const std::string key = request.json ? request.json->value("key", "") : "";
        // Again the length of the key is the id: a stale reply would show teacher 1, the right one
        // shows teacher 2.
        auto reply = FakeReply::envelope(listReply({static_cast<int64_t>(key.size())}, false, json::array()));
        return key == "a" ? reply.heldUntilReleased() : reply;
    });
    auto list = MVSearchTeacherNameListModel::create();
    list->keyword = "a";
    std::optional<QBError> stale;
    bool staleDone = false;
    // Called directly and not through load(), which would run the loop until this page was done,
    // while its reply is held back.
    list->getListAtFirst(
        true, [&] { staleDone = true; },
        [&](const QBError& error) {
            stale = error;
            staleDone = true;
        });
    // The request has to have reached the service first. Replacing it earlier would test the
    // dropping of a request not yet sent, not the cancelling of one that is running.
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(path).size() == 1; }));
    list->keyword = "ab";
    EXPECT_FALSE(load(*list, true));
    // The new page being applied does not say that the old callback has run, so that is waited for
    // separately, and before the held reply is let go.
    ASSERT_TRUE(loop().runUntil([&] { return staleDone; }));
    service->releaseHeld();
    // A filled value means the old page ended through its failure callback. Had it counted as a
    // success, staleDone would be true and this empty.
    ASSERT_TRUE(stale);
    EXPECT_TRUE(stale->isCancel);
    EXPECT_EQ(mids(*list), (std::vector<int64_t>{2}));
}
