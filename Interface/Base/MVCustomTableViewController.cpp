/*
 * Builds a plain table that fills the screen and runs its load-more cycle. viewDidLoad creates the
 * table with this controller as data source and delegate, and setEnableLoadMore attaches a footer
 * whose action calls loadMore. The subclass fetches a page and answers with
 * loadMoreEndWithHasMore, which stops the footer and leaves its visibility to setHasMore.
 */
#include "Interface/Base/MVCustomTableViewController.h"

#include "Interface/Skin/QBSkin.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/InfiniteScrolling.h"

MVCustomTableViewController::~MVCustomTableViewController() {
    // Something else may still hold the table after the screen has gone, so both links back to it
    // are cut.
    if (tableView_) {
        tableView_->setDelegate(nullptr);
        tableView_->setDataSource(nullptr);
    }
}

void MVCustomTableViewController::viewDidLoad() {
    MVViewController::viewDidLoad();
    // The top inset is set by hand below, and an automatic one would push the rows down further.
    setAutomaticallyAdjustsScrollViewInsets(false);
    auto root = view();
    tableView_ = ui::View::create<ui::TableView>(root->bounds(), ui::TableViewStyle::Plain);
    tableView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    tableView_->setBackgroundColor(QBSkin::sharedManager()->colorForKey("view_background"));
    tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    root->addSubview(tableView_);
    auto self = shared_from_this();
    tableView_->setDataSource(std::dynamic_pointer_cast<ui::TableViewDataSource>(self));
    tableView_->setDelegate(std::dynamic_pointer_cast<ui::TableViewDelegate>(self));
    const ui::EdgeInsets inset{kTopInset, 0, 0, 0};
    tableView_->setContentInset(inset);
    tableView_->setScrollIndicatorInsets(inset);
}

void MVCustomTableViewController::viewDidLayoutSubviews() {
    MVViewController::viewDidLayoutSubviews();
    // The own bar and the hint layer stay above the rows.
    if (tableView_)
        view()->sendSubviewToBack(tableView_);
}

void MVCustomTableViewController::setEnableLoadMore(bool enable) {
    // The flag is kept even without a table, but viewDidLoad does not read it, so a call made
    // before loading attaches no footer.
    enableLoadMore_ = enable;
    if (!tableView_)
        return;
    if (!enable) {
        // Turning the feature off hides an existing footer rather than detaching it; with none
        // attached there is nothing to do.
        if (auto footer = ui::InfiniteScrollingView::of(*tableView_))
            footer->setShowsInfiniteScrolling(false);
        return;
    }
    // The table owns the footer and the footer its action, so the action must not own the screen.
    auto weak = weakFrom(this);
    ui::InfiniteScrollingView::attach(
        tableView_, platform::weakCall(weak, [](MVCustomTableViewController& self) { self.loadMore(); }));
}

void MVCustomTableViewController::setHasMore(bool hasMore) {
    // Recorded even when there is no table or footer to update, so hasMore reports the last value
    // given.
    hasMore_ = hasMore;
    if (auto footer = tableView_ ? ui::InfiniteScrollingView::of(*tableView_) : nullptr)
        footer->setShowsInfiniteScrolling(hasMore);
}

void MVCustomTableViewController::loadMoreEndWithHasMore(bool hasMore) {
    // The animation is stopped whether or not more pages follow, so a footer that stays visible is
    // idle until the next load.
    if (auto footer = tableView_ ? ui::InfiniteScrollingView::of(*tableView_) : nullptr)
        footer->stopAnimating();
    setHasMore(hasMore);
}
