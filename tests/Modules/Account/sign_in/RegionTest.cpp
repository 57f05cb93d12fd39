/*
 * Drives the region picker in the signed-out window: a test presents it over the guide, taps a row
 * or the dismiss button through the driver, then checks what the delegate received and whether the
 * guide still presents anything. The country table is shared and arrives from a background queue,
 * so tests that need a row first run the loop until countryArray has a value. Calling present
 * alone makes no such check, and the list may still be empty after it.
 */
#include "SignInTest.h"

#include "Login/MVCountryCodeContentCell.h"

#include "platform/Bundle.h"

#include <gtest/gtest.h>

namespace {

class RecordingRegionDelegate : public MVSelectRegionControllerDelegate {
public:
    // Appends instead of overwriting, so a choice reported twice shows up as an extra entry.
    void selectedRegion(const std::string& region) override { regions.push_back(region); }
    std::vector<std::string> regions;
};

// The picker presented from the guide, as the sign-in screens present it.
class RegionTest : public SignInTest {
protected:
    void present() {
        picker = std::make_shared<MVSelectRegionController>();
        delegate = std::make_shared<RecordingRegionDelegate>();
        picker->setDelegate(delegate);
        guide->presentViewController(std::make_shared<MVNavigationController>(picker), false);
        driver->settle();
    }

    std::vector<std::string> rowTitles() {
        std::vector<std::string> titles;
        // Covers just the cells on show, so the result can be shorter than the country list; cells
        // of another type are skipped.
        for (const auto& cell : picker->tableView()->visibleCells())
            if (auto row = std::dynamic_pointer_cast<MVCountryCodeContentCell>(cell))
                titles.push_back(row->titleLabel()->text());
        return titles;
    }

    void tapDismiss() {
        auto button = driver->findView<ui::Button>(UIViewControllerCustomNavigationBar::qb_navigationBar(*picker));
        // A failed assertion returns from this helper, not from the calling test, which goes on to
        // its own checks.
        ASSERT_TRUE(button);
        ASSERT_TRUE(driver->tap(button));
        driver->settle();
    }

    std::shared_ptr<MVSelectRegionController> picker;
    std::shared_ptr<RecordingRegionDelegate> delegate;
};

TEST_F(RegionTest, ATableLoadedLaterFillsTheOpenList) {
    // The table loads on a background queue: the picker opens before it has arrived.
    auto manager = MVCountryInfoManager::sharedManager();
    present();
    // The load may already have finished by now, so the empty list is expected only while there is
    // no table.
    if (!manager->countryArray()) {
        EXPECT_EQ(picker->tableView()->numberOfRowsInSection(0), 0);
    }
    ASSERT_TRUE(loop().runUntil([&] { return manager->countryArray().has_value(); }));
    driver->settle();
    const auto& countries = *manager->countryArray();
    ASSERT_GT(countries.size(), 1u);
    EXPECT_EQ(picker->tableView()->numberOfRowsInSection(0), static_cast<long>(countries.size()));
    auto titles = rowTitles();
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.front(), countries.front()->nameCN);
    EXPECT_TRUE(driver->findViewWithText("选择国家区号", picker->view()));
    auto first = picker->tableView()->cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->frame().size.height, 44);
    ASSERT_FALSE(screenshot("region_" + editionName()).empty());

    // Another load posts again and the list follows.
    platform::NotificationCenter::defaultCenter().post(kMVCountryInfoManagerUpdatedNotification);
    driver->settle();
    EXPECT_EQ(picker->tableView()->numberOfRowsInSection(0), static_cast<long>(countries.size()));
}

TEST_F(RegionTest, EnglishNamesOutsideChinese) {
    // Set before the picker is presented, so its rows are built with the language already
    // switched.
    setChinese(false);
    auto manager = MVCountryInfoManager::sharedManager();
    ASSERT_TRUE(loop().runUntil([&] { return manager->countryArray().has_value(); }));
    present();
    auto titles = rowTitles();
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.front(), manager->countryArray()->front()->nameEN);
}

TEST_F(RegionTest, ChoosingARowHandsBackItsDialCodeAndCloses) {
    auto manager = MVCountryInfoManager::sharedManager();
    ASSERT_TRUE(loop().runUntil([&] { return manager->countryArray().has_value(); }));
    present();
    auto cell = picker->tableView()->cellForRowAtIndexPath({0, 1});
    ASSERT_TRUE(cell);
    ASSERT_TRUE(driver->tap(cell));
    driver->settle();
    // Row 1 is tapped, not row 0, so the handed-back value has to follow the tapped index.
    // Comparing whole vectors also demands exactly one call.
    EXPECT_EQ(delegate->regions, std::vector<std::string>{(*manager->countryArray())[1]->area});
    EXPECT_FALSE(guide->presentedViewController());
}

TEST_F(RegionTest, TheDismissButtonClosesWithoutTellingTheDelegate) {
    present();
    tapDismiss();
    EXPECT_FALSE(guide->presentedViewController());
    EXPECT_TRUE(delegate->regions.empty());
}

TEST_F(RegionTest, AGoneDelegateIsNotToldAndThePickerStillCloses) {
    auto manager = MVCountryInfoManager::sharedManager();
    ASSERT_TRUE(loop().runUntil([&] { return manager->countryArray().has_value(); }));
    present();
    // Drops the fixture's own reference; the recorded regions go with it, which leaves the closing
    // as the thing to check.
    delegate.reset();
    auto cell = picker->tableView()->cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(cell);
    ASSERT_TRUE(driver->tap(cell));
    driver->settle();
    EXPECT_FALSE(guide->presentedViewController());
}

} // namespace
