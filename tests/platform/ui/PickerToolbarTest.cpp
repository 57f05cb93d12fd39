/*
 * Checks the date arithmetic and touch handling of DatePicker and the item layout of Toolbar. The
 * picker tests set a date, turn a column by code or by simulated touches, and compare the
 * resulting date together with the list of reported changes. The toolbar test lays out rows of
 * items and compares the left edges of their views with positions worked out from the margin and
 * spacing constants.
 */
#include "ui/DatePicker.h"
#include "ui/Label.h"
#include "ui/Toolbar.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include "platform/Calendar.h"
#include "support/PlatformTest.h"

namespace {

using namespace ui;
using platform::Calendar;

class DatePickerTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // Fixed before any date is built, so that at(), the picker and the formatted output agree
        // on where a day begins, whatever zone the machine uses.
        Calendar::setDefaultTimeZone("Asia/Shanghai");
        window = View::create<Window>(Rect{0, 0, 375, 667});
        window->makeKeyAndVisible();
        picker = View::create<DatePicker>(Rect{0, 400, 375, 216});
        // Collects the date at each ValueChanged event, which lets tests tell a reported change
        // from a silent one.
        picker->addAction([this](Control&, const Event*) { changes.push_back(picker->date()); },
                          ControlEventValueChanged);
        window->addSubview(picker);
    }
    void TearDown() override {
        Calendar::setDefaultTimeZone("");
        PlatformTest::TearDown();
    }
    static double at(int y, int mo, int d, int h = 0, int mi = 0) {
        return Calendar::dateFromComponents(y, mo, d, h, mi);
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<DatePicker> picker;
    std::vector<double> changes;
};

TEST_F(DatePickerTest, ColumnsTurnLikeWheels) {
    // Date mode has year, month and day columns; DateAndTime has day, hour and minute. Positive
    // rows move forward. A column wraps within its own range: minute 50 plus 15 gives 5 with the
    // hour still 23, and day 30 plus 3 in December gives 2. The day column of DateAndTime is the
    // exception and runs on into the next year.
    struct Case {
        DatePickerMode mode;
        double from;
        size_t column;
        int rows;
        double want;
    } cases[] = {
        {DatePickerMode::Date, at(2026, 12, 14), 0, -3, at(2023, 12, 14)},
        // Months and days turn over without touching the column beside them.
        {DatePickerMode::Date, at(2026, 12, 14), 1, 2, at(2026, 2, 14)},
        {DatePickerMode::Date, at(2026, 12, 30), 2, 3, at(2026, 12, 2)},
        // A day the new month lacks becomes its last.
        {DatePickerMode::Date, at(2026, 3, 31), 1, -1, at(2026, 2, 28)},
        {DatePickerMode::Date, at(2024, 2, 29), 0, 1, at(2025, 2, 28)},
        {DatePickerMode::DateAndTime, at(2026, 12, 31, 23, 50), 0, 1, at(2027, 1, 1, 23, 50)},
        {DatePickerMode::DateAndTime, at(2026, 12, 31, 23, 50), 1, 2, at(2026, 12, 31, 1, 50)},
        {DatePickerMode::DateAndTime, at(2026, 12, 31, 23, 50), 2, 15, at(2026, 12, 31, 23, 5)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(Calendar::format(c.from, "yyyy-MM-dd HH:mm") + " column " + std::to_string(c.column));
        picker->setDatePickerMode(c.mode);
        picker->setDate(c.from);
        picker->turnColumn(c.column, c.rows);
        // Compared as text to the minute, so a failure prints readable dates.
        EXPECT_EQ(Calendar::format(picker->date(), "yyyy-MM-dd HH:mm"), Calendar::format(c.want, "yyyy-MM-dd HH:mm"));
    }
    picker->setDatePickerMode(DatePickerMode::Date);
    picker->setDate(at(2026, 12, 14));
    // The second argument is an offset from the chosen row, not an index. With December chosen,
    // offset 1 wraps round to "1".
    EXPECT_EQ(picker->titleForRow(1, 0), "12");
    EXPECT_EQ(picker->titleForRow(1, 1), "1");
    EXPECT_EQ(picker->titleForRow(0, -1), "2025");
}

TEST_F(DatePickerTest, BoundsHoldTheDateAndOnlyUserChangesReport) {
    picker->setDatePickerMode(DatePickerMode::DateAndTime);
    picker->setMinimumDate(at(2026, 12, 13, 9, 0));
    picker->setMaximumDate(at(2026, 12, 20, 18, 0));
    // Past the maximum, so the date is pulled back to the bound instead of being rejected.
    picker->setDate(at(2027, 1, 1));
    EXPECT_EQ(picker->date(), at(2026, 12, 20, 18, 0)) << "kept within the maximum";
    picker->setDate(at(2026, 12, 13, 12, 0));
    EXPECT_TRUE(changes.empty()) << "code changes report nothing";

    picker->turnColumn(0, -1); // to the 12th: before the minimum, so back to it
    // From the 13th at 12:00 one day back is the 12th, which is raised to the minimum of 09:00 on
    // the 13th. That differs from 12:00, so it is reported; the next turn ends on the same value
    // and is not.
    EXPECT_EQ(picker->date(), at(2026, 12, 13, 9, 0));
    picker->turnColumn(0, -1); // already at the minimum: no change, no report
    EXPECT_EQ(changes, (std::vector<double>{at(2026, 12, 13, 9, 0)}));
    picker->setMinimumDate(at(2026, 12, 14));
    EXPECT_EQ(picker->date(), at(2026, 12, 14)) << "a raised minimum carries the date with it";
    EXPECT_EQ(changes.size(), 1u);
}

TEST_F(DatePickerTest, TouchesTurnTheColumnUnderTheFinger) {
    picker->setDatePickerMode(DatePickerMode::Date);
    picker->setDate(at(2026, 6, 15));
    TestDriver driver(window);
    // Column rectangles are in the picker's coordinates, while the driver needs points in the
    // window.
    Rect month = picker->convertRectTo(picker->rectForColumn(1), nullptr);
    Rect day = picker->convertRectTo(picker->rectForColumn(2), nullptr);
    // A tap a row below the middle takes the next month; a drag up by two rows moves the days on by two.
    ASSERT_TRUE(driver.tap(Point{month.midX(), month.midY() + DatePicker::kRowHeight}));
    EXPECT_EQ(picker->date(), at(2026, 7, 15));
    ASSERT_TRUE(driver.drag(Point{day.midX(), day.midY()}, Point{day.midX(), day.midY() - 2 * DatePicker::kRowHeight}));
    EXPECT_EQ(picker->date(), at(2026, 7, 17));
    ASSERT_TRUE(driver.tap(Point{day.midX(), day.midY()}));
    EXPECT_EQ(changes.size(), 2u) << "a tap on the chosen row changes nothing";
    picker->setEnabled(false);
    // The tap is still delivered, as the assertion requires, but a disabled picker leaves its date
    // alone.
    ASSERT_TRUE(driver.tap(Point{month.midX(), month.midY() + DatePicker::kRowHeight}));
    EXPECT_EQ(picker->date(), at(2026, 7, 17));
}

class ToolbarTest : public testing_support::PlatformTest {
protected:
    // Boxes are 30 high, so centring one in the 44 point bar puts its middle at 22.
    static BarButtonItemRef box(double width) {
        return BarButtonItem::withCustomView(View::create(Rect{0, 0, width, 30}));
    }
};

TEST_F(ToolbarTest, FlexibleSpacesShareWhatFixedItemsLeave) {
    auto bar = View::create<Toolbar>(Rect{0, 0, 320, 44});
    const double m = Toolbar::kEdgeMargin, gap = Toolbar::kItemSpacing;
    // Expected edges follow from the width of 320. A 40 wide box between two equal spaces starts
    // at (320 - 40) / 2 = 140. A space counts as an item with a gap on either side, even when it
    // has shrunk to 0, hence the two gaps in the last two cases.
    struct Case {
        const char* name;
        std::vector<BarButtonItemRef> items;
        std::vector<double> xs; // where each view item lands, in order
    } cases[] = {
        {"one centred between two flexible spaces",
         {BarButtonItem::flexibleSpace(), box(40), BarButtonItem::flexibleSpace()},
         {140}},
        {"ends pushed apart", {box(40), BarButtonItem::flexibleSpace(), box(60)}, {m, 320 - m - 60}},
        {"a fixed space moves the next item",
         {box(40), BarButtonItem::fixedSpace(20), box(40)},
         {m, m + 40 + gap + 20 + gap}},
        {"no room left: flexible spaces shrink to nothing",
         {box(150), BarButtonItem::flexibleSpace(), box(150)},
         {m, m + 150 + gap + 0 + gap}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        bar->setItems(c.items);
        // Forces the pending layout now, since the frames are read straight afterwards.
        bar->layoutIfNeeded();
        std::vector<double> xs;
        for (auto& item : c.items)
            if (auto view = item->customView()) {
                xs.push_back(view->frame().minX());
                EXPECT_EQ(view->superview(), bar);
                EXPECT_EQ(view->frame().midY(), 22);
            }
        EXPECT_EQ(xs, c.xs);
    }
    // Replaced items leave the bar; a changed width lays it out again.
    auto gone = bar->items().front()->customView();
    auto item = box(40);
    bar->setItems({BarButtonItem::flexibleSpace(), item});
    EXPECT_EQ(gone->superview(), nullptr);
    bar->layoutIfNeeded();
    EXPECT_EQ(item->customView()->frame().minX(), 320 - m - 40);
    // An explicit width overrides the custom view's own 40. The flexible space gives up the extra
    // 60, so the right edge stays at the margin and the left edge moves.
    item->setWidth(100);
    bar->layoutIfNeeded();
    EXPECT_EQ(item->customView()->frame().minX(), 320 - m - 100);
}

} // namespace
