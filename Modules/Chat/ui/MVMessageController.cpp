/*
 * Shows the conversations from the view model's sections or, during a search, a flat list of rows
 * filtered out of them. infoModelAtIndexPath chooses between the two, and heights, cells,
 * selection and row actions all get their row through it. setIsSearching switches the mode and
 * redoes the navigation bar, the footer and the table together. Changes in the view model come
 * back through messageViewModelChangedWithViewModel, which reloads the table. Pulling down offers
 * to mark everything read, and a second tap on the tab walks through the unread rows.
 */
#include "ChatUI/MVMessageController.h"

#include "ChatUI/MVMessageInfoCell.h"
#include "ChatUI/MVMessagesStyle.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Main/MVRootTabBarController.h"

#include "Interface/Alert/QBAlertViewHelper.h"
#include "Interface/Cell/MVHeaderTableViewCell.h"
#include "Interface/Cell/MVSearchBarCell.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Utils/MVUtilsScreen.h"
#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/PullToRefresh.h"
#include "ui/Screen.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace {

using Bar = UIViewControllerCustomNavigationBar;

constexpr const char* kSearchPlaceholder = "搜索联系人";
constexpr const char* kNothingFound = "没有搜索结果";
constexpr double kNothingFoundHeight = 60;

using platform::localized;

// Titles and typed text both pass through here, so the search ignores case beyond ASCII too. The
// root locale keeps the result independent of the device's language: under Turkish rules "I" would
// become a dotless letter, and a typed "i" would no longer find it.
std::string lowercased(const std::string& text) {
    std::string result;
    icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(result);
    return result;
}

std::shared_ptr<ui::Label> pullLabel(const std::string& text) {
    auto label = ui::View::create<ui::Label>();
    label->setBackgroundColor(ui::Color::clearColor());
    label->setTextColor(MVMessagesStyle::kPullText);
    label->setFont(ui::Font::systemFontOfSize(MVMessageController::kPullFontSize));
    label->setText(localized(text));
    // Comes after the font and the text, since the size is measured from both.
    label->sizeToFit();
    return label;
}

} // namespace

MVMessageController::~MVMessageController() = default;

void MVMessageController::viewDidLoad() {
    MVCustomTableViewController::viewDidLoad();
    buildTableView();
    // Needs the table's pull view, so it follows buildTableView. The view model does not exist
    // yet, which is fine: the table callbacks count a missing one as no sections.
    setIsSearching(false);
    // Stored in the member before the refresh, because a change reported during refreshData
    // reloads the table, and the table reads messageViewModel_.
    messageViewModel_ = std::make_shared<MVMessageViewModel>(sharedFrom(this));
    messageViewModel_->refreshData();
    auto weak = weakFrom(this);
    // The handler holds the screen weakly; a strong pointer in it would let the notification
    // center keep the screen alive.
    tabbarToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        kTabbarClickedNotification, nullptr, [weak](const platform::Notification& notification) {
            if (auto self = weak.lock())
                self->tabbarClicked(notification);
        });
}

void MVMessageController::viewWillAppear(bool animated) {
    MVCustomTableViewController::viewWillAppear(animated);
    // People met meanwhile (a chat opened from a page, a history page) may have brought pictures the rows lack.
    if (messageViewModel_)
        messageViewModel_->reloadData();
}

void MVMessageController::viewWillDisappear(bool animated) {
    MVCustomTableViewController::viewWillDisappear(animated);
    // Only the keyboard goes away. The search mode and its results stay, so returning from a chat
    // opened out of them shows the same list.
    if (isViewLoaded())
        view()->endEditing(true);
}

void MVMessageController::buildTableView() {
    auto table = tableView();
    table->registerNibForCellReuseIdentifier([] { return MVSearchBarCell::cell(); }, MVSearchBarCell::kClassName);
    table->registerNibForCellReuseIdentifier([] { return MVMessageInfoCell::cell(); }, MVMessageInfoCell::kClassName);
    table->registerNibForCellReuseIdentifier([] { return MVHeaderTableViewCell::cell(); },
                                             MVHeaderTableViewCell::kClassName);
    table->setKeyboardDismissMode(ui::ScrollViewKeyboardDismissMode::Interactive);

    auto weak = weakFrom(this);
    auto pull = ui::PullToRefreshView::attach(table, platform::weakCall(weak, &MVMessageController::markAllRead));
    auto pulling = pullLabel("下拉全部已读");
    auto releasing = pullLabel("松开全部已读");
    pull->setCustomViewForAllStates(pulling);
    // The handler is stored in the pull view, so it refers back to that view weakly; a strong
    // pointer would make the view own itself. The two labels are held strongly, as just one of
    // them is on show at a time.
    pull->setScrollHandler([pulling, releasing, weakPull = std::weak_ptr<ui::PullToRefreshView>(pull)](
                               ui::ScrollView&, ui::PullToRefreshState state, double) {
        auto view = weakPull.lock();
        if (!view)
            return;
        // Any state other than Stopped gets the release text. The view is swapped only on a real
        // change, as the handler runs repeatedly while the list moves.
        const auto& wanted = state == ui::PullToRefreshState::Stopped ? pulling : releasing;
        if (view->customView() != wanted)
            view->setCustomViewForAllStates(wanted);
    });
}

void MVMessageController::markAllRead() {
    // Nothing spins: the alert is the whole answer to the pull.
    if (auto pull = ui::PullToRefreshView::of(*tableView()))
        pull->stopAnimating();
    auto weak = weakFrom(this);
    // The counts are cleared from the confirm button alone; cancel has no handler. The screen is
    // looked up again at that moment, so if it has gone meanwhile nothing is cleared.
    QBAlertViewHelper::alertViewWithTitle(localized("标记为全部已读？"), "", nullptr, localized("取消"), nullptr,
                                          localized("确定"), [weak] {
                                              if (auto self = weak.lock())
                                                  if (self->messageViewModel_)
                                                      self->messageViewModel_->clearChatBadge();
                                          });
}

void MVMessageController::setIsSearching(bool isSearching) {
    // Set first: the footer note and the reload at the end read it to decide which rows are on
    // show.
    isSearching_ = isSearching;
    auto pull = ui::PullToRefreshView::of(*tableView());
    auto item = Bar::qb_navigationItem(*this);
    auto weak = weakFrom(this);
    if (!isSearching) {
        if (pull)
            pull->setShowsPullToRefresh(true);
        item->setTitle(localized("消息"));
        // Both sides are emptied before the add button goes in, or the search's dismiss button
        // would remain on the left.
        item->setRightBarButtonItems({});
        item->setLeftBarButtonItems({});
        Bar::setRightBarButtonItemWithImage(*this, QBSkin::sharedManager()->imageForKey("nav_button_add"),
                                            platform::weakCall(weak, &MVMessageController::onAdd));
    } else {
        if (pull)
            pull->setShowsPullToRefresh(false);
        // Has to be assigned before the focus call below: searchBarShouldBeginEditing lets a field
        // take the focus only if it is the one in searchBar_.
        searchBar_ = MVUtilsScreen::setSearchBarWithPlaceHolder(localized(kSearchPlaceholder), sharedFrom(this));
        searchBar_->setText("");
        searchList_.clear();
        Bar::setLeftBarButtonItemWithImage(*this, QBSkin::sharedManager()->imageForKey("nav_button_dismiss"),
                                           platform::weakCall(weak, &MVMessageController::stopSearch));
        item->setTitle(std::nullopt);
        // Last: each change of the bar's items lays them out anew, taking the focus from a field among them; and
        // the bar places the field on its next layout, while a field not yet in the window takes no focus.
        if (auto window = view()->window())
            window->layoutIfNeeded();
        searchBar_->becomeFirstResponder();
    }
    updateNothingFoundNote();
    tableView()->reloadData();
}

// Switching the mode alone leaves the results empty and the nothing-found note in the footer. The
// empty search right after it lists every row that has a title, and takes the note off if there is
// one.
void MVMessageController::beginSearch() {
    setIsSearching(true);
    searchWithText("");
    MVAnalyticsHelper::studentEvent("s_message_tab_page", "s_tag_点击搜索");
}

void MVMessageController::updateNothingFoundNote() {
    const bool nothing = isSearching_ && searchList_.empty();
    auto table = tableView();
    if (!nothing) {
        // Removes only the note this screen put there; another footer is left in place.
        if (nothingFoundNote_ && table->tableFooterView() == nothingFoundNote_)
            table->setTableFooterView(nullptr);
        return;
    }
    // Made again each time: the interface's language may have changed since.
    nothingFoundNote_ = MVUtilsScreen::tableFooterViewWithString(localized(kNothingFound), kNothingFoundHeight);
    table->setTableFooterView(nothingFoundNote_);
}

// Keeps the rows whose title contains the text anywhere, in the order of the sections. Typing "NN"
// looks for "nn" and so finds "Anna"; an empty text matches each titled row, and rows without a
// title are left out. The results share the view model's row objects, so a row acts the same from
// either list.
void MVMessageController::searchWithText(const std::string& text) {
    searchList_.clear();
    const std::string wanted = lowercased(text);
    if (messageViewModel_)
        for (const auto& section : messageViewModel_->sections())
            for (const auto& row : section)
                if (!row->title.empty() && (wanted.empty() || lowercased(row->title).find(wanted) != std::string::npos))
                    searchList_.push_back(row);
    updateNothingFoundNote();
    tableView()->reloadData();
}

// Two fields report to this screen, the one in the list's search row and the one in the navigation
// bar, and they are told apart by address. Refusing the row's field keeps the focus free for the
// bar's field, which beginSearch creates.
bool MVMessageController::searchBarShouldBeginEditing(ui::SearchBar& searchBar) {
    if (&searchBar == searchBar_.get())
        return true;
    // The row's field: the search bar takes over, and the keyboard with it.
    if (!isSearching_)
        beginSearch();
    return false;
}

void MVMessageController::searchBarTextDidChange(ui::SearchBar& searchBar, const std::string& searchText) {
    if (&searchBar == searchBar_.get())
        searchWithText(searchText);
}

// The results form a single section, so the section number is ignored while searching. An index
// outside the results gives null, and callers have to expect that: selection and row actions stop
// there, and the height falls back to that of a message row.
std::shared_ptr<MVMessageInfoViewModel> MVMessageController::infoModelAtIndexPath(ui::IndexPath indexPath) const {
    if (isSearching_) {
        if (indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= searchList_.size())
            return nullptr;
        return searchList_[static_cast<size_t>(indexPath.row)];
    }
    return messageViewModel_ ? messageViewModel_->infoModelAtIndexPath(indexPath.section, indexPath.row) : nullptr;
}

void MVMessageController::messageViewModelChangedWithViewModel(MVMessageViewModel&) {
    if (isViewLoaded())
        tableView()->reloadData();
}

// ---- table

long MVMessageController::numberOfSectionsInTableView(ui::TableView&) {
    // Stays at one section even with no results; the footer note then speaks for the empty list.
    if (isSearching_)
        return 1;
    return messageViewModel_ ? static_cast<long>(messageViewModel_->sections().size()) : 0;
}

long MVMessageController::numberOfRowsInSection(ui::TableView&, long section) {
    if (isSearching_)
        return static_cast<long>(searchList_.size());
    if (!messageViewModel_ || section < 0 || static_cast<size_t>(section) >= messageViewModel_->sections().size())
        return 0;
    return static_cast<long>(messageViewModel_->sections()[static_cast<size_t>(section)].size());
}

std::optional<double> MVMessageController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
    auto model = infoModelAtIndexPath(indexPath);
    // The kinds are tested in the same order as in cellForRowAtIndexPath. A new kind of row needs
    // a branch in both, or its cell gets a message row's height.
    if (model && model->isSearchBarType())
        return MVSearchBarCell::classCellHeight();
    if (model && model->isSeparatorType())
        return kSeparatorHeight;
    return MVMessageInfoCell::cellHeight();
}

std::shared_ptr<ui::TableViewCell> MVMessageController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                              ui::IndexPath indexPath) {
    auto model = infoModelAtIndexPath(indexPath);
    if (model && model->isSearchBarType()) {
        auto cell = std::dynamic_pointer_cast<MVSearchBarCell>(
            tableView.dequeueReusableCellWithIdentifier(MVSearchBarCell::kClassName));
        if (cell) {
            cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
            if (cell->searchBar()) {
                cell->searchBar()->setPlaceholder(localized(kSearchPlaceholder));
                // Routes a tap in the row's field to searchBarShouldBeginEditing, which starts the
                // search. It is set each time a cell is handed out, since the cell may be new.
                cell->searchBar()->setDelegate(std::static_pointer_cast<ui::SearchBarDelegate>(sharedFrom(this)));
            }
        }
        return cell;
    }
    if (model && model->isSeparatorType()) {
        auto cell = std::dynamic_pointer_cast<MVHeaderTableViewCell>(
            tableView.dequeueReusableCellWithIdentifier(MVHeaderTableViewCell::kClassName));
        if (cell)
            cell->setSeparatorBottomHidden(false);
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<MVMessageInfoCell>(
        tableView.dequeueReusableCellWithIdentifier(MVMessageInfoCell::kClassName));
    if (cell && model)
        cell->setCellWithMessageInfoViewModel(*model);
    return cell;
}

void MVMessageController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    auto model = infoModelAtIndexPath(indexPath);
    if (!model)
        return;
    // The second way into the search: a tap on the row outside its field arrives here, a tap in
    // the field through searchBarShouldBeginEditing.
    if (model->isSearchBarType()) {
        beginSearch();
        return;
    }
    model->doSelect();
}

bool MVMessageController::canEditRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
    auto model = infoModelAtIndexPath(indexPath);
    return model && model->canEdit();
}

std::optional<std::vector<ui::TableViewRowActionRef>>
MVMessageController::editActionsForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
    auto model = infoModelAtIndexPath(indexPath);
    if (!model || !model->canEdit())
        return std::vector<ui::TableViewRowActionRef>{};
    auto weak = weakFrom(this);
    // The row model is held by the action: the list may be rebuilt before the button is pressed.
    std::vector<ui::TableViewRowActionRef> actions;
    actions.push_back(std::make_shared<ui::TableViewRowAction>(ui::TableViewRowActionStyle::Destructive,
                                                               localized("删除"),
                                                               [weak, model](ui::TableViewRowAction&, ui::IndexPath) {
                                                                   // Works on the captured row, so the deletion goes
                                                                   // through even if the screen is gone; only the
                                                                   // refresh of the results needs the screen.
                                                                   model->doDelete();
                                                                   if (auto self = weak.lock())
                                                                       self->afterRowAction();
                                                               }));
    // Such rows get the delete button alone; the others get delete first and then pin.
    if (model->canOnlyDelete())
        return actions;
    // The target state is fixed when the buttons are built: a row with isUp false gets the pin
    // title and doUp(true), a pinned one the unpin title and doUp(false). The handler uses this
    // captured value, so it does what its title says even if isUp has changed since.
    const bool up = !model->isUp;
    auto pin = std::make_shared<ui::TableViewRowAction>(
        ui::TableViewRowActionStyle::Normal, localized(up ? "置顶" : "取消置顶"),
        [weak, model, up](ui::TableViewRowAction&, ui::IndexPath) {
            model->doUp(up);
            // Only pinning is counted; unpinning sends no event.
            if (up) {
                MVAnalyticsHelper::studentEvent("s_message_tab_page", "s_tag_置顶成功");
                MVAnalyticsHelper::teacherEvent("t_message_tab_page", "t_tag_置顶成功");
            }
            if (auto self = weak.lock())
                self->afterRowAction();
        });
    pin->setBackgroundColor(MVMessagesStyle::kPinAction);
    actions.push_back(pin);
    return actions;
}

void MVMessageController::commitEditingStyle(ui::TableView&, ui::TableViewCellEditingStyle style,
                                             ui::IndexPath indexPath) {
    if (style != ui::TableViewCellEditingStyle::Delete)
        return;
    auto model = infoModelAtIndexPath(indexPath);
    if (!model || !model->canEdit())
        return;
    // Same two steps as the delete button's handler above; a change to one belongs in the other as
    // well.
    model->doDelete();
    afterRowAction();
}

// Repeats the filter with the text still in the field, so the user's query survives a deletion or
// a pin. Outside a search there is nothing to do.
void MVMessageController::afterRowAction() {
    // The list model rebuilt itself; the search results still hold the old rows.
    if (isSearching_)
        searchWithText(searchBar_ ? searchBar_->text() : std::string());
}

// ---- the "+" menu

void MVMessageController::onAdd() {
    // kDropdownRightGap runs from the screen's right edge to the menu's left edge, so it has to be
    // at least kDropdownWidth for the menu to fit on the screen.
    const double width = ui::Screen::main().size().width;
    dropdownView_ =
        QBPopView::create<MVDropdownView>(std::vector<std::string>{localized("创建群"), localized("搜索群")},
                                          ui::Rect{width - kDropdownRightGap, kDropdownTop, kDropdownWidth, 0},
                                          std::static_pointer_cast<MVDropdownViewDelegate>(sharedFrom(this)));
    dropdownView_->show();
}

void MVMessageController::dropdownViewDidSelectRowAtIndex(MVDropdownView& dropdownView, unsigned long index) {
    dropdownView.hide();
    // The index follows the order of the titles given in onAdd: 0 creates a group, 1 searches for
    // one. Reordering the titles means changing these branches too; any other index just closes
    // the menu.
    if (index == 0) {
        pushScreen("MVCreateChatGroupController");
        MVAnalyticsHelper::studentEvent("s_message_tab_page", "s_tag_点击“创建群”");
        MVAnalyticsHelper::teacherEvent("t_message_tab_page", "t_tag_点击“创建群”");
    } else if (index == 1) {
        pushScreen("MVChatGroupSearchController");
        MVAnalyticsHelper::studentEvent("s_message_tab_page", "s_tag_点击搜索群");
        MVAnalyticsHelper::teacherEvent("t_message_tab_page", "t_tag_点击搜索群");
    }
}

void MVMessageController::pushScreen(const std::string& className) {
    auto navigation = navigationController();
    if (!navigation)
        return;
    // Null when no screen can be made for the name; the tap then has no effect beyond the closed
    // menu and the event.
    auto screen = MVScreenRegistry::makeScreen(className);
    if (!screen)
        return;
    // Must precede the push, which is when the navigation controller reads it.
    screen->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(screen, true);
}

// ---- re-tap of the tab

void MVMessageController::tabbarClicked(const platform::Notification& notification) {
    // A second tap on the tab scrolls to the next unread row, or back to the top when none is left
    // below. Results of a search are not scrolled.
    if (isSearching_ || !isViewLoaded())
        return;
    // Both indexes have to name this tab. Arriving from another tab leaves the list where it was,
    // and so does a notice that lacks either value.
    const auto* last = platform::userInfoValue<int64_t>(notification.userInfo, "lastIndex");
    const auto* current = platform::userInfoValue<int64_t>(notification.userInfo, "currentIndex");
    if (!last || !current || *last != MVRootTabBarController::TabIndexMessage ||
        *current != MVRootTabBarController::TabIndexMessage)
        return;
    auto table = tableView();
    const long sections = table->numberOfSections();
    // Ends up as the last row of the last section that has any, since later sections overwrite
    // earlier ones. A table without rows leaves it empty, and nothing is scrolled.
    std::optional<ui::IndexPath> lastRow;
    for (long section = 0; section < sections; ++section)
        if (const long rows = table->numberOfRowsInSection(section); rows > 0)
            lastRow = ui::IndexPath{section, rows - 1};
    if (!lastRow)
        return;

    // The inset is added because content under the top bar is not really visible. At rest with an
    // inset of 64 the offset is -64, giving 0, so the first row counts. Scrolled to an offset of
    // 136 it gives 200: with rows 70 high, the one at 140 is cut off and the one at 210 is the
    // start.
    const double visibleTop = table->contentOffset().y + table->contentInset().top;
    std::optional<ui::IndexPath> start;
    for (const auto& indexPath : table->indexPathsForVisibleRows())
        if (table->rectForRowAtIndexPath(indexPath).origin.y >= visibleTop) {
            start = indexPath;
            break;
        }
    // Happens when no row begins inside the visible part, for example with one tall row filling
    // it. The loop below then finds nothing after the last row, and the list goes to the top.
    if (!start)
        start = lastRow;

    std::optional<ui::IndexPath> target;
    // Testing target here ends the outer loop, as the break inside leaves only the inner one.
    for (long section = start->section; section < sections && !target; ++section) {
        const long rows = table->numberOfRowsInSection(section);
        // Starts one past the topmost row, so that repeated taps move on. With unread rows 2, 5
        // and 9 and row 0 on top, the first tap brings row 2 to the top, the next skips it and
        // goes to 5, then to 9. Later sections are read from their first row.
        for (long row = section == start->section ? start->row + 1 : 0; row < rows; ++row) {
            auto model = infoModelAtIndexPath({section, row});
            if (model && model->badge > 0) {
                target = ui::IndexPath{section, row};
                break;
            }
        }
    }
    // Height of the content from the current offset to its end. With 1500 of content, an offset of
    // 900 and a table 600 high it is 600, which is not more than the table: the end is already in
    // view, so the list returns to the top even if a target was found.
    const double below = table->contentSize().height - table->contentOffset().y;
    if (target && below > table->bounds().size.height)
        table->scrollToRowAtIndexPath(*target, ui::TableViewScrollPosition::Top, true);
    else
        table->scrollToRowAtIndexPath({0, 0}, ui::TableViewScrollPosition::Top, true);
}
