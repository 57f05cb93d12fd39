/*
 * Checks where a stretch header ends up when a scroll view or a table view is scrolled. The scroll
 * view variant hangs the header above the content inside an enlarged top inset and follows offset
 * changes through an observer, while the table variant nests it in the table header and is resized
 * by an explicit call. Expected frames use content coordinates, so a pull shows as a more negative
 * y. The type numbers differ between the two variants: 1 grows the header in a scroll view but
 * only moves it in a table.
 */
#include "Interface/StretchHeader/UIScrollView+QBStretchHeaderView.h"
#include "Interface/StretchHeader/UITableView+StretchHeaderView.h"

#include "../InterfaceTest.h"

namespace {

using namespace ui;

constexpr double kHeaderHeight = 200;
// The inset the list has before a header is installed. Installing adds the header's 200, so the
// list then rests at offset -(64 + 200) = -264.
constexpr double kInsetTop = 64;

class StretchHeaderTest : public testing_support::InterfaceTest {
protected:
    std::shared_ptr<ScrollView> makeScrollView() {
        auto scroll = View::create<ScrollView>(Rect{0, 0, 375, 600});
        scroll->setContentSize({375, 2000});
        scroll->setContentInset({kInsetTop, 0, 0, 0});
        window->addSubview(scroll);
        window->layoutIfNeeded();
        return scroll;
    }
};

TEST_F(StretchHeaderTest, ScrollViewHeaderFollowsItsType) {
    struct Case {
        long type;
        double offsetFromRest; // negative: pulled down
        double top;
        double height;
    };
    const double d = kHeaderHeight;
    // Type 1 pulled by 40 has offset -304. The line under the original 64 inset is then -304 + 64
    // = -240, so the top moves there and the height grows to 240, which keeps the bottom at 0.
    // Type 2 makes the same move at height 200, and type 3 stays at -200.
    for (Case c : {Case{1, 0, -d, d}, Case{1, -40, -d - 40, d + 40}, Case{1, 40, -d, d}, Case{2, -40, -d - 40, d},
                   Case{2, 40, -d, d}, Case{3, -40, -d, d}, Case{3, 40, -d, d}}) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " at " << c.offsetFromRest);
        auto scroll = makeScrollView();
        auto header = View::create(Rect{0, 0, 375, kHeaderHeight});
        UIScrollViewQBStretchHeaderView::qb_setStretchHeaderView(scroll, header, c.type);
        EXPECT_EQ(scroll->contentInset().top, kInsetTop + kHeaderHeight);
        double rest = -(kInsetTop + kHeaderHeight);
        EXPECT_EQ(scroll->contentOffset().y, rest) << "the list starts below the header";

        scroll->setContentOffset({0, rest + c.offsetFromRest}, false);
        scroll->layoutIfNeeded();
        EXPECT_EQ(header->frame(), (Rect{0, c.top, 375, c.height}));
        auto observer = UIScrollViewQBStretchHeaderView::qb_stretchHeaderViewObserver(scroll);
        EXPECT_EQ(observer->contentInsetTop(), kInsetTop);
        EXPECT_EQ(observer->defaultHeight(), kHeaderHeight);
        scroll->removeFromSuperview();
    }
}

TEST_F(StretchHeaderTest, ScrollHandleHearsEveryScrollAndUnknownTypesLeaveTheHeader) {
    auto scroll = makeScrollView();
    auto header = View::create(Rect{0, 0, 375, kHeaderHeight});
    int calls = 0;
    UIScrollViewQBStretchHeaderView::qb_setStretchHeaderView(scroll, header, 7, [&](ScrollView& scrolled) {
        EXPECT_EQ(&scrolled, scroll.get());
        ++calls;
    });
    int afterInstall = calls;
    EXPECT_EQ(afterInstall, 1) << "the inset moved the resting list";
    scroll->setContentOffset({0, -400}, false);
    scroll->setContentOffset({0, 100}, false);
    scroll->layoutIfNeeded();
    EXPECT_EQ(calls, afterInstall + 2);
    EXPECT_EQ(header->frame(), (Rect{0, -kHeaderHeight, 375, kHeaderHeight}));

    // The scroll view owns the observer: both go together and nothing is left observing.
    auto observer = UIScrollViewQBStretchHeaderView::qb_stretchHeaderViewObserver(scroll);
    EXPECT_EQ(scroll->observationCount(), 1u);
    std::weak_ptr<QBStretchHeaderViewObserver> weakObserver = observer;
    // This local pointer would itself keep the observer alive, so it is dropped before the scroll
    // view is released; only then does expiry show that the view was the last owner.
    observer.reset();
    scroll->removeFromSuperview();
    scroll.reset();
    EXPECT_TRUE(weakObserver.expired());
}

TEST_F(StretchHeaderTest, TableHeaderGrowsByThePullOrOnlyStaysOnTop) {
    struct Case {
        long type;
        double offset;
        // At offset -94 the line under the inset is -94 + 64 = -30. Type 0 then spans -30 to 180
        // with height 210, while type 1 keeps its height of 180 and ends at 150.
        Rect frame;
    };
    const double h = 180;
    // Top inset 64: a pull of 30 is offset -94.
    for (Case c : {Case{0, -94, {0, -30, 375, h + 30}}, Case{1, -94, {0, -30, 375, h}}, Case{0, -64, {0, 0, 375, h}},
                   Case{0, 50, {0, 0, 375, h}}}) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " at " << c.offset);
        auto table = View::create<TableView>(Rect{0, 0, 375, 600});
        table->setContentInset({kInsetTop, 0, 0, 0});
        window->addSubview(table);
        auto header = View::create(Rect{0, 0, 375, h});
        UITableViewStretchHeaderView::setStretchHeaderView(*table, header, c.type);
        window->layoutIfNeeded();
        EXPECT_EQ(table->tableHeaderView()->frame(), (Rect{0, 0, 375, h}));
        EXPECT_EQ(header->superview(), table->tableHeaderView());

        table->setContentOffset({0, c.offset}, false);
        UITableViewStretchHeaderView::resizeStretchHeaderView(*table);
        EXPECT_EQ(header->frame(), c.frame);
        table->removeFromSuperview();
    }
}

TEST_F(StretchHeaderTest, TableHeaderHeightIsKeptInSinglePrecision) {
    auto table = View::create<TableView>(Rect{0, 0, 375, 600});
    UITableViewStretchHeaderView::setStretchHeaderView(*table, View::create(Rect{0, 0, 375, 180.3}), 0);
    // The float nearest to 180.3 is about 180.3000031, so a height kept as a double would fail
    // this exact comparison.
    EXPECT_EQ(UITableViewStretchHeaderView::SHV_headerViewHeight(*table), 180.3F);
    EXPECT_EQ(UITableViewStretchHeaderView::SHV_headerViewType(*table), 0);
    // Without a header nothing moves.
    auto bare = View::create<TableView>(Rect{0, 0, 375, 600});
    bare->setContentOffset({0, -50}, false);
    UITableViewStretchHeaderView::resizeStretchHeaderView(*bare);
    EXPECT_EQ(bare->tableHeaderView(), nullptr);
}

} // namespace
