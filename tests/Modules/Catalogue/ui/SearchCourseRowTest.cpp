// Teacher search's course rows: the keyword marked in the title, the price, time and sales, and the catalogue's
// source that teacher search asks for its course results.

#include "Modules/CourseUITest.h"

#include "CatalogueUI/MVCatalogueScreens.h"
#include "CatalogueUI/MVCatalogueSearchCourseSource.h"
#include "CatalogueUI/MVSearchCourseNameCell.h"

#include "Catalogue/MVSearchCourseNameListModel.h"
#include "Discovery/MVSearchCourseSource.h"

#include "Interface/Screens/MVScreenRegistry.h"
#include "ui/TableView.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using nlohmann::json;

namespace {

using Ranges = std::vector<std::pair<size_t, size_t>>;

// Where the title is green, in UTF-16 units.
Ranges greenRanges(const ui::Label& label) {
    // A label with no attributed text gives the same empty list as one with no green run, so a
    // caller that needs to tell the two apart has to check attributedText() itself.
    Ranges out;
    if (!label.attributedText())
        return out;
    for (const auto& run : label.attributedText()->runs())
        if (run.attributes.color == MVPalette::kGreen)
            out.emplace_back(run.location, run.length);
    return out;
}

// The tests read their expectations from the cell's own labels after a fill, so no table is needed
// except where the search source makes the row.
class SearchCourseRowTest : public CourseUITest {
protected:
    void SetUp() override {
        CourseUITest::SetUp();
        registerCatalogueScreens();
    }

    std::shared_ptr<MVSearchCourseNameCell> filled(const std::shared_ptr<MVCourseInfoModel>& item,
                                                   const std::string& keyword) {
        // The frame is set before the fill and the layout is forced at the end, so the row comes
        // back with its final geometry and a test can read labels or take a picture at once.
        auto cell = MVSearchCourseNameCell::cell();
        cell->setFrame({0, 0, 375, MVSearchCourseNameCell::cellHeight()});
        cell->setCellWithCourse(item, keyword);
        cell->layoutIfNeeded();
        return cell;
    }
};

TEST_F(SearchCourseRowTest, OnlyTheFirstMatchIsMarkedWhateverItsCase) {
    struct Case {
        const char* title;
        const char* keyword;
        Ranges green;
    };
    // Each pair is start and length in UTF-16 units. In "Phonics for Kids" the match follows 12
    // units, so it is {12, 4}; the balloon emoji takes two units and the space one, so that match
    // starts at 3. A keyword that is absent, empty or longer than the title gives no range, and so
    // does an empty title.
    const std::vector<Case> cases = {
        {"Phonics for Kids", "KIDS", {{12, 4}}},
        {"go go go", "go", {{0, 2}}},
        {"Go Go Go", "gO", {{0, 2}}},
        // Overlapping candidates: the earliest start wins, once.
        {"aaaa", "aa", {{0, 2}}},
        {"abababa", "aba", {{0, 3}}},
        {"零基础英语入门", "英语", {{3, 2}}},
        {"少儿英语 Kids 英语", "英语", {{2, 2}}},
        // Units, not bytes: the emoji before the match takes two.
        {"🎈 Balloon words", "balloon", {{3, 7}}},
        {"Phonics for Kids", "Teens", {}},
        {"Phonics for Kids", "", {}},
        {"Kid", "Kids", {}},
        {"", "Kids", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " / " + c.keyword);
        auto cell = filled(course(1, c.title), c.keyword);
        const auto& name = *cell->courseNameLabel();
        // This stops the test before the optional text is dereferenced below. It also keeps the
        // empty green lists honest, since greenRanges returns an empty list for a missing text
        // too.
        ASSERT_TRUE(name.attributedText());
        EXPECT_EQ(name.attributedText()->string(), c.title);
        EXPECT_EQ(greenRanges(name), c.green);
        if (!*c.title)
            continue;
        // The rest stays in the body grey at 16 points.
        const auto first = *name.attributedText()->runs().begin();
        EXPECT_EQ(first.attributes.color, MVPalette::kTextBody);
        EXPECT_EQ(first.attributes.font->pointSize(), 16);
    }
}

TEST_F(SearchCourseRowTest, TitlesThatAreNotTextOrAreHugeDoNotBreakTheRow) {
    // The bytes ff and fe can't occur in UTF-8, and c3 opens a two-byte sequence that the
    // following K doesn't continue. "Kids" stands on both sides of the damage, yet one range is
    // expected, because only the first match is marked.
    const std::string broken = std::string("Kids \xff\xfe English \xc3") + "Kids";
    auto cell = filled(course(1, broken), "kids");
    EXPECT_EQ(greenRanges(*cell->courseNameLabel()).size(), 1u);
    // 20000 copies of the three-unit "go " put the one match at 20000 * 3 = 60000, so the search
    // must reach the far end of a long title and still report the exact place.
    std::string huge;
    for (int i = 0; i < 20000; ++i)
        huge += "go ";
    auto big = filled(course(2, huge + "Kids"), "KIDS");
    EXPECT_EQ(greenRanges(*big->courseNameLabel()), (Ranges{{60000, 4}}));
}

TEST_F(SearchCourseRowTest, PriceTimeSalesAndTheStruckPrice) {
    // The two conditions are independent: the sales label shows once something is sold, and the
    // struck price shows when there is a normal price. A hidden sales label must also have an
    // empty text.
    struct Case {
        int64_t sold;
        int64_t normalPrice;
        bool salesShown;
        const char* sales;
        bool struck;
    };
    for (const Case& c :
         {Case{0, 0, false, "", false}, Case{1, 0, true, "已售1份", false}, Case{12, 5000, true, "已售12份", true}}) {
        SCOPED_TRACE(c.sold);
        auto item = course(1, "Phonics for Kids");
        // Prices are in hundredths and the duration is in seconds: a normal price of 5000 is
        // expected as ￥50, and 1800 / 60 gives the 30 minutes.
        item->price = 1990;
        item->duration = 1800;
        item->sellNum = c.sold;
        item->normalPrice = c.normalPrice;
        auto cell = filled(item, "kids");
        EXPECT_EQ(cell->priceLabel()->text(), "￥19");
        EXPECT_EQ(cell->timeLabel()->text(), "30分钟");
        EXPECT_EQ(!cell->numLabel()->isHidden(), c.salesShown);
        EXPECT_EQ(cell->numLabel()->text(), c.sales);
        EXPECT_EQ(!cell->originalPriceLabel()->isHidden(), c.struck);
        // The struck price's attributed text is dereferenced only in the case that expects one;
        // the other rows need only the label hidden.
        if (c.struck) {
            const auto run = *cell->originalPriceLabel()->attributedText()->runs().begin();
            EXPECT_TRUE(run.attributes.strikethrough);
            EXPECT_EQ(run.attributes.color, ui::Color::fromHex(0x929292));
            EXPECT_EQ(cell->originalPriceLabel()->attributedText()->string(), "￥50");
        }
    }
    EXPECT_EQ(MVSearchCourseNameCell::cellHeight(), 70);
}

TEST_F(SearchCourseRowTest, TheSourceJoinsTeachersAndOpensCoursesFromSearch) {
    auto source = MVSearchCourseSource::shared();
    ASSERT_TRUE(std::dynamic_pointer_cast<MVCatalogueSearchCourseSource>(source));
    // The teachers come apart from the courses: uid 31 finds Lily under ext.users, while uid 99
    // has no entry there. The third item is a string and must be skipped without losing the two
    // real courses, which keep their order.
    const json reply = {{"ent",
                         {{"items", json::array({{{"kid", 7}, {"uid", 31}, {"title", "Phonics for Kids"}, {"ctype", 0}},
                                                 {{"kid", 8}, {"uid", 99}, {"title", "Kids Official"}, {"ctype", 1}},
                                                 "not a course"})}}},
                        {"ext", {{"users", json::array({{{"id", 31}, {"name", "Lily"}, {"avatar", pictureUrl()}}})}}}};
    auto courses = source->coursesFromSearchGroup(reply);
    ASSERT_EQ(courses.size(), 2u);
    auto first = std::dynamic_pointer_cast<MVCourseInfoModel>(courses[0]);
    ASSERT_TRUE(first && first->teacher);
    EXPECT_EQ(first->teacher->avatarThumbUrl, pictureUrl());
    // A reply whose root is an array, or whose "ent" is not an object, has to give an empty list
    // and not throw.
    EXPECT_TRUE(source->coursesFromSearchGroup(json::array()).empty());
    EXPECT_TRUE(source->coursesFromSearchGroup({{"ent", "x"}}).empty());

    // A row of a teacher who was not in the reply shows no avatar, even in a reused row.
    auto table = ui::View::create<ui::TableView>();
    // The table must know the cell class before cellForCourse can ask it for a row.
    source->registerCell(*table);
    auto row = std::dynamic_pointer_cast<MVSearchCourseNameCell>(source->cellForCourse(*table, {0, 0}, first, "kids"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->avatarImageView()->avatarUrl(), pictureUrl());
    auto second = std::dynamic_pointer_cast<MVCourseInfoModel>(courses[1]);
    // Filling the same row object again stands in for reuse by the table: the first course's
    // avatar is still set at this point, so the fill has to clear it.
    row->setCellWithCourse(second, "kids");
    EXPECT_FALSE(row->avatarImageView()->avatarUrl());

    auto list = source->makeListModel();
    ASSERT_TRUE(std::dynamic_pointer_cast<MVSearchCourseNameListModel>(list));
    // The keyword is set through the general list type; the cast on the next line proves that it
    // reached the catalogue's own model.
    source->setListKeyword(*list, "go go");
    EXPECT_EQ(std::dynamic_pointer_cast<MVSearchCourseNameListModel>(list)->keyword, "go go");

    // The factories below append to this vector by reference, so it must outlive both openCourse
    // calls. Each captures its name as a pointer to a string literal, which stays valid after the
    // loop.
    std::vector<std::pair<std::string, json>> opened;
    for (const char* name : {"MVOfficialCourseDetailController", "MVCourseDetailController"})
        MVScreenRegistry::registerScreen(name, [&opened, name](const json& arguments) {
            opened.emplace_back(name, arguments);
            return std::make_shared<MVViewController>();
        });
    source->openCourse(first, navigation);
    source->openCourse(second, navigation);
    ASSERT_EQ(opened.size(), 2u);
    // The course's ctype picks the screen: 0 opens the ordinary detail and 1 the official one. The
    // order here is that of the openCourse calls, not of the registration.
    EXPECT_EQ(opened[0].first, "MVCourseDetailController");
    EXPECT_EQ(opened[1].first, "MVOfficialCourseDetailController");
    // The default of 0 turns a missing channel into a failed comparison instead of an exception.
    for (const auto& [name, arguments] : opened)
        EXPECT_EQ(arguments.value("channel", int64_t(0)), 4);
    EXPECT_EQ(opened[1].second.value("course_id", int64_t(0)), 8);
}

TEST_F(SearchCourseRowTest, RowPictures) {
    auto item = course(1, "Phonics for Kids");
    item->price = 1990;
    item->duration = 1800;
    item->sellNum = 3;
    item->normalPrice = 5000;
    item->teacher = teacher(31, "Lily");
    item->teacher->avatarThumbUrl = pictureUrl();
    auto cell = filled(item, "KIDS");
    EXPECT_FALSE(shoot(cell, "search_course_row_phone").empty());
    // The screen is switched before the second cell is made, so that the cell is built for the pad
    // from the start.
    useScreen(768, true);
    auto pad = MVSearchCourseNameCell::cell();
    pad->setFrame({0, 0, 768, MVSearchCourseNameCell::cellHeight()});
    pad->setCellWithCourse(course(2, "零基础英语入门"), "英语");
    EXPECT_FALSE(shoot(pad, "search_course_row_pad").empty());
}

} // namespace
