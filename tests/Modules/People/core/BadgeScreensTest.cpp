// The badge rows and the two badge pages, driven on a phone window.

#include "Modules/People/PeopleScreenTest.h"

#include "People/MVStudentProfileManager.h"
#include "PeopleUI/MVMyBadgeViewController.h"
#include "PeopleUI/MVOtherBadgeViewController.h"
#include "PeopleUI/MVUserBadgeTipView.h"
#include "PeopleUI/MVUserBadgesCell.h"

#include "Interface/Cell/MVHeaderTitleTableViewCell.h"
#include "Interface/Screens/MVScreenRegistry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Checks the badge rows on their own and inside the pages for another student's and the own
// badges. A row cell takes the whole badge list and a row number and shows up to four of the
// badges. The other student's page works from the list it is given and sends no request. The own
// page mixes figures from the shared profile, which a test fills in before it makes the page, with
// badges fetched from the faked service.
class CountingDelegate : public MVUserBadgesCellDelegate {
public:
    void badgeClicked() override { ++clicks; }
    int clicks = 0;
};

class BadgeScreensTest : public PeopleScreenTest {
protected:
    static std::shared_ptr<MVUserBadgeModel> badge(const std::string& name, int count) {
        auto b = MVUserBadgeModel::create();
        b->name = name;
        b->imageUrl = "http://127.0.0.1:1/" + name + ".png";
        b->grayImageUrl = "http://127.0.0.1:1/" + name + "_gray.png";
        b->count = count;
        return b;
    }
    // Names run from b0 and the counts repeat 0, 1, 2, so badges(5) ends with b3 earned 0 times
    // and b4 earned once.
    static MVUserBadgesCell::Badges badges(int n) {
        MVUserBadgesCell::Badges list;
        for (int i = 0; i < n; ++i)
            list.push_back(badge("b" + std::to_string(i), i % 3));
        return list;
    }
    static json badgeJson(const std::string& name, int count) {
        return {{"avatar", "http://127.0.0.1:1/" + name + ".png"}, {"title", name}, {"desc", "d"}, {"cn", count}};
    }
    // The card is looked for among the window's direct subviews. One on its way out may still hang
    // there, so hiding cards are left out.
    std::vector<std::shared_ptr<MVUserBadgeTipView>> tips() const {
        std::vector<std::shared_ptr<MVUserBadgeTipView>> found;
        for (const auto& view : window->subviews())
            if (auto tip = std::dynamic_pointer_cast<MVUserBadgeTipView>(view); tip && !tip->isHiding())
                found.push_back(tip);
        return found;
    }
    static bool slotShown(const MVUserBadgesCell& cell, int slot) { return !cell.views()[slot]->isHidden(); }
};

} // namespace

TEST_F(BadgeScreensTest, RowsHoldFourBadgesEach) {
    // Rows are the count divided by four and rounded up: 4 badges fill one row, 5 need a second,
    // and an empty list has none.
    const std::vector<std::pair<int, long>> cases = {{0, 0}, {1, 1}, {4, 1}, {5, 2}, {8, 2}, {9, 3}};
    for (const auto& [count, rows] : cases)
        EXPECT_EQ(MVUserBadgesCell::cellCountWithBadges(badges(count)), rows) << count;
}

TEST_F(BadgeScreensTest, SlotsShowPictureAndCountByTimesEarnedAndAReusedRowHidesTheRest) {
    auto cell = MVUserBadgesCell::cell();
    const MVUserBadgesCell::Badges list = {badge("none", 0), badge("once", 1), badge("thrice", 3), badge("a", 1),
                                           badge("fifth", 2)};
    // Row 0 takes list[0] to list[3]. A count of 0 uses the grey picture, 1 the normal one without
    // a number, and 3 adds the number as x3.
    cell->setCellWithBadges(list, 0, nullptr);
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_TRUE(slotShown(*cell, slot)) << slot;
    EXPECT_EQ(cell->badgeImageViews()[0]->imageUrl(), list[0]->grayImageUrl);
    EXPECT_TRUE(cell->numLabels()[0]->isHidden());
    EXPECT_EQ(cell->badgeImageViews()[1]->imageUrl(), list[1]->imageUrl);
    EXPECT_TRUE(cell->numLabels()[1]->isHidden());
    EXPECT_TRUE(cell->numImageViews()[1]->isHidden());
    EXPECT_EQ(cell->badgeImageViews()[2]->imageUrl(), list[2]->imageUrl);
    EXPECT_FALSE(cell->numLabels()[2]->isHidden());
    EXPECT_FALSE(cell->numImageViews()[2]->isHidden());
    EXPECT_EQ(cell->numLabels()[2]->text(), "x3");

    // The same cell reused for the second row: one badge, three hidden slots.
    cell->setCellWithBadges(list, 1, nullptr);
    ASSERT_EQ(cell->currentBadges().size(), 1u);
    EXPECT_EQ(cell->currentBadges()[0], list[4]);
    EXPECT_TRUE(slotShown(*cell, 0));
    EXPECT_EQ(cell->numLabels()[0]->text(), "x2");
    for (int slot = 1; slot < 4; ++slot)
        EXPECT_FALSE(slotShown(*cell, slot)) << slot;
    // A row past the end shows nothing.
    cell->setCellWithBadges(list, 7, nullptr);
    // Row 7 would begin at badge 7 * 4 = 28 of 5, so the cell must also drop the badge left from
    // row 1.
    EXPECT_TRUE(cell->currentBadges().empty());
    EXPECT_FALSE(slotShown(*cell, 0));
}

TEST_F(BadgeScreensTest, OtherStudentsPageListsTheGivenBadgesAndATapShowsTheCard) {
    // The 7 goes into the title alone; it isn't worked out from the 5 badges, which make the two
    // rows.
    auto page = MVOtherBadgeViewController::initWithBadges(badges(5), 7);
    push(page);
    EXPECT_EQ(title(*page), "全部徽章(7)");
    ASSERT_EQ(page->tableView()->numberOfRowsInSection(0), 2);
    EXPECT_EQ(service->requestCount(), 0u);
    auto second = std::dynamic_pointer_cast<MVUserBadgesCell>(page->tableView()->cellForRowAtIndexPath({0, 1}));
    ASSERT_TRUE(second);
    EXPECT_TRUE(slotShown(*second, 0));
    EXPECT_FALSE(slotShown(*second, 1));
    EXPECT_FALSE(screenshot("badges_other").empty());

    auto first = std::dynamic_pointer_cast<MVUserBadgesCell>(page->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(driver->tap(first->views()[2])) << driver->lastError();
    driver->settle();
    auto shown = tips();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->badge(), page->badges()[2]);
    EXPECT_EQ(shown[0]->titleLabel()->text(), "b2");

    // The card tells the delegate after it shows.
    auto delegate = std::make_shared<CountingDelegate>();
    auto cell = MVUserBadgesCell::cell();
    // This cell stands outside the page and its slots are handed to the click handler directly.
    // With two badges slot 1 is filled and slot 3 is empty. The clicks are read without a loop
    // turn in between, so the delegate must be told within the call.
    cell->setCellWithBadges(badges(2), 0, delegate);
    cell->onClieked(*cell->views()[1]);
    cell->onClieked(*cell->views()[3]); // an empty slot does nothing
    EXPECT_EQ(delegate->clicks, 1);
}

TEST_F(BadgeScreensTest, OwnPageShowsTheProfilesFiguresAndTheFetchedWall) {
    auto profile = MVStudentProfileManager::sharedManager();
    // Without a profile manager there are no figures to fill in, so the test is skipped, not
    // failed.
    if (!profile)
        GTEST_SKIP() << "the own achievements are a student's";
    profile->clockIn = MVClockInModel::create();
    profile->clockIn->totalCount = 31;
    profile->clockIn->count = 4;
    // 19800 seconds, which the middle label shows as 5.5 hours.
    profile->duration = 5 * 3600 + 1800;
    profile->finishedTargetsCount = 2;
    profile->badges = {badge("a", 2), badge("b", 1), badge("c", 0)};
    service->on(apiPath("honour/badges"),
                FakeReply::envelope({{"ent",
                                      {{"badges", json::array({badgeJson("x", 1), badgeJson("y", 0), badgeJson("z", 4),
                                                               badgeJson("w", 1), badgeJson("v", 2)})}}}}));
    auto page = std::make_shared<MVMyBadgeViewController>();
    push(page);
    waitForHint(*page);
    EXPECT_EQ(title(*page), "成就徽章");
    EXPECT_EQ(bodiesTo("honour/badges").back().value("owner", 0), kUserA);
    EXPECT_EQ(page->leftNumLabel()->text(), "31");
    EXPECT_EQ(page->midNumLabel()->text(), "5.5");
    EXPECT_EQ(page->rightNumLabel()->text(), "4");
    EXPECT_EQ(page->finishedTargetsNumLabel()->text(), "2");
    auto header =
        std::dynamic_pointer_cast<MVHeaderTitleTableViewCell>(page->tableView()->cellForRowAtIndexPath({3, 0}));
    ASSERT_TRUE(header);
    // The figure adds up the times earned in the profile's badges, 2 + 1 + 0 = 3. The fetched list
    // would give 1 + 0 + 4 + 1 + 2 = 8; it fills the rows below, five badges in two rows.
    EXPECT_EQ(header->titleLabel()->text(), "我的徽章(3)");
    EXPECT_EQ(page->tableView()->numberOfRowsInSection(4), 2);
    EXPECT_FALSE(screenshot("badges_mine").empty());

    ASSERT_TRUE(driver->tap(page->finishedTargetsView())) << driver->lastError();
    driver->settle();
    // This only proves that another screen is on top, not which one.
    EXPECT_NE(navigation->topViewController(), page);
}

TEST_F(BadgeScreensTest, OwnPageWithoutCheckInsAndAFailedFetch) {
    auto profile = MVStudentProfileManager::sharedManager();
    if (!profile)
        GTEST_SKIP() << "the own achievements are a student's";
    // With no check-in model the left and right figures must fall back to 0.
    profile->clockIn = nullptr;
    profile->badges = {badge("a", 2)};
    service->on(apiPath("honour/badges"), FakeReply::envelope({}, -3, "服务器忙"));
    auto page = std::make_shared<MVMyBadgeViewController>();
    push(page);
    waitForHint(*page);
    EXPECT_EQ(lastToast(), "服务器忙");
    EXPECT_EQ(page->leftNumLabel()->text(), "0");
    EXPECT_EQ(page->rightNumLabel()->text(), "0");
    EXPECT_EQ(page->tableView()->numberOfRowsInSection(4), 0);
    auto header =
        std::dynamic_pointer_cast<MVHeaderTitleTableViewCell>(page->tableView()->cellForRowAtIndexPath({3, 0}));
    ASSERT_TRUE(header);
    // The heading keeps the profile's sum, here 2 from a single badge, although the refused fetch
    // leaves no badge rows.
    EXPECT_EQ(header->titleLabel()->text(), "我的徽章(2)");
}
