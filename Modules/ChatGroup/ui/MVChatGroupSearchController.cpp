/*
 * Runs the group search screen over two list models, the hot groups and the search results, with
 * one table for both. isSearch_ follows whether the field holds text, and listModel turns it into
 * the model that the row count, the cells, the taps and the paging read, so switching modes needs
 * only the flag and a reload. The hot list is requested once when the view loads, the search list
 * each time the search key is pressed with text. Answers come back through weak pointers and end
 * in reloadData, which also updates the footer.
 */
#include "ChatGroupUI/MVChatGroupSearchController.h"

#include "ChatGroupUI/MVChatGroupBriefController.h"
#include "ChatGroupUI/MVChatGroupSearchCell.h"
#include "ChatGroupUI/MVChatGroupStyle.h"

#include "Analytics/MVAnalyticsHelper.h"

#include "Base/QBHttpRequest/QBError.h"
#include "Interface/Cell/MVHeaderTableViewCell.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Toast/QBToast.h"
#include "Interface/Utils/MVUtilsScreen.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "ui/NavigationController.h"

namespace {

using platform::localized;

// Reports one tag as two events, for the student and the teacher page: the tag "点击搜索按钮" goes out
// as "s_tag_点击搜索按钮" and "t_tag_点击搜索按钮".
void groupSearchEvents(const std::string& tag) {
    MVAnalyticsHelper::studentEvent("s_chat_group_page", "s_tag_" + tag);
    MVAnalyticsHelper::teacherEvent("t_chat_group_page", "t_tag_" + tag);
}

} // namespace

void MVChatGroupSearchController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVCustomTableViewController::viewDidLoad();
    searchBar_ = MVUtilsScreen::setSearchBarWithPlaceHolder(localized("搜索群号、群名称"), sharedFrom(this));
    // The cells must be registered before buildModel, which ends by loading the table.
    buildTableView();
    UIViewControllerLoad::addHintViewToSuperView(*this, view());
    buildModel();
    groupSearchEvents("群搜索界面进入");
}

void MVChatGroupSearchController::viewWillDisappear(bool animated) {
    MV_CHECK_MAIN_LOOP();
    MVCustomTableViewController::viewWillDisappear(animated);
    if (searchBar_)
        searchBar_->resignFirstResponder();
}

void MVChatGroupSearchController::buildTableView() {
    auto& table = *tableView();
    table.setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table.registerNibForCellReuseIdentifier([] { return MVHeaderTableViewCell::cell(); },
                                            MVHeaderTableViewCell::kClassName);
    table.registerNibForCellReuseIdentifier([] { return MVChatGroupSearchCell::cell(); },
                                            MVChatGroupSearchCell::kClassName);
}

// Sets up both models and starts the request for the hot groups. The reload at the end does not
// wait for the answer, so the groups read from disk are visible meanwhile.
void MVChatGroupSearchController::buildModel() {
    isSearch_ = false;
    // One copy for every account: the last known hot groups show at once.
    chatGroupHotListModel_ = MVChatGroupHotListModel::modelFromDisk();
    chatGroupSearchListModel_ = MVChatGroupSearchListModel::create();
    auto weak = weakFrom(this);
    auto hot = chatGroupHotListModel_;
    // The callback is handed to the list itself, so a strong pointer in it could keep the list
    // alive through its own callback.
    std::weak_ptr<MVChatGroupHotListModel> weakHot = hot;
    hot->getListAtFirst(
        true,
        [weak, weakHot] {
            // List and screen are checked apart: saving the fresh groups needs only the list, not
            // a screen to show them on.
            if (auto list = weakHot.lock())
                list->saveToDisk();
            if (auto self = weak.lock())
                self->reloadData();
        },
        [weak](const QBError& error) {
            // Nobody is told of the error once the screen is gone. Otherwise the rows from disk
            // stay and only the toast appears.
            if (weak.lock())
                QBToast::showText(error.errMessage);
        });
    setEnableLoadMore(true);
    reloadData();
}

// Everything that reads rows must go through here, so that count, cells and taps agree on one list
// within a mode. The result can be null before buildModel has run.
std::shared_ptr<MVChatGroupListModel> MVChatGroupSearchController::listModel() const {
    MV_CHECK_MAIN_LOOP();
    if (isSearch_)
        return chatGroupSearchListModel_;
    return chatGroupHotListModel_;
}

void MVChatGroupSearchController::reloadData() {
    MV_CHECK_MAIN_LOOP();
    tableView()->reloadData();
    auto list = listModel();
    // Set on each reload because the two lists page separately, and a change of mode can change
    // whether more is to come.
    setHasMore(list && list->hasMore());
}

void MVChatGroupSearchController::searchBarTextDidChange(ui::SearchBar&, const std::string& searchText) {
    MV_CHECK_MAIN_LOOP();
    // True only when the text goes from empty to filled or back: "" to "a" switches the mode, "a"
    // to "ab" does not. The scroll position is therefore reset only when the list is exchanged.
    if (!searchText.empty() != isSearch_) {
        isSearch_ = !searchText.empty();
        // The top of the content lies at minus the inset: with an inset of 64 the offset is -64,
        // while 0 would hide the first 64 points behind the bar.
        tableView()->setContentOffset({0, -tableView()->contentInset().top}, false);
    }
    // Back in the hot list, a loading or no-data hint from a search must not stay over the rows.
    if (!isSearch_)
        UIViewControllerLoad::setHintType(*this, QBHintTypeNone);
    reloadData();
}

void MVChatGroupSearchController::searchBarSearchButtonClicked(ui::SearchBar& searchBar) {
    MV_CHECK_MAIN_LOOP();
    // An empty field shows the hot groups: a search for nothing would lay "找不到相关群" over them.
    if (searchBar.text().empty()) {
        searchBar.resignFirstResponder();
        return;
    }
    // The keyword has to be in place before the list is requested. Passing true starts the list
    // from its beginning, whereas loadMore passes false to continue it.
    chatGroupSearchListModel_->setKeyword(searchBar.text());
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    auto weak = weakFrom(this);
    chatGroupSearchListModel_->getListAtFirst(
        true,
        [weak] {
            auto self = weak.lock();
            if (!self)
                return;
            // An empty answer is a success too. It needs its own hint, or the user would face a
            // blank table; otherwise the loading hint is taken away.
            const bool none = self->chatGroupSearchListModel_->list().empty();
            UIViewControllerLoad::setHintType(*self, none ? QBHintTypeNoData : QBHintTypeNone);
            self->reloadData();
        },
        [weak](const QBError& error) {
            auto self = weak.lock();
            if (!self)
                return;
            // The loading hint must go on failure as well, or it would cover the table for good.
            UIViewControllerLoad::setHintType(*self, QBHintTypeNone);
            QBToast::showText(error.errMessage);
        });
    searchBar.resignFirstResponder();
    groupSearchEvents("点击搜索按钮");
}

// Continues whichever list is on display when the footer is reached. Both outcomes end the loading
// state, since a footer left loading could not ask again.
void MVChatGroupSearchController::loadMore() {
    MV_CHECK_MAIN_LOOP();
    auto list = listModel();
    if (!list)
        return;
    auto weak = weakFrom(this);
    list->getListAtFirst(
        false,
        [weak] {
            if (auto self = weak.lock()) {
                // Asks listModel again instead of using the list captured at the start: the mode
                // may have changed during the request, and the footer belongs to the list now
                // shown.
                self->loadMoreEndWithHasMore(self->listModel() && self->listModel()->hasMore());
                self->reloadData();
            }
        },
        [weak](const QBError& error) {
            auto self = weak.lock();
            if (!self)
                return;
            QBToast::showText(error.errMessage);
            self->loadMoreEndWithHasMore(self->listModel() && self->listModel()->hasMore());
        });
}

std::shared_ptr<ui::View> MVChatGroupSearchController::createNoDataView() {
    MV_CHECK_MAIN_LOOP();
    return hitLabelWithText(localized("找不到相关群"));
}

long MVChatGroupSearchController::numberOfSectionsInTableView(ui::TableView&) {
    MV_CHECK_MAIN_LOOP();
    return 2;
}

long MVChatGroupSearchController::numberOfRowsInSection(ui::TableView&, long section) {
    MV_CHECK_MAIN_LOOP();
    // The heading stands only over the hot groups. In search mode section 0 stays but has no rows,
    // so the groups are in section 1 in both modes.
    if (section == 0)
        return isSearch_ ? 0 : 1;
    auto list = listModel();
    return list ? static_cast<long>(list->list().size()) : 0;
}

std::shared_ptr<ui::TableViewCell> MVChatGroupSearchController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                      ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    if (indexPath.section == 0) {
        auto header = std::dynamic_pointer_cast<MVHeaderTableViewCell>(
            tableView.dequeueReusableCellWithIdentifier(MVHeaderTableViewCell::kClassName));
        if (header) {
            header->setCellBackgroundColor(MVChatGroupStyle::kHotHeaderBackground);
            if (header->titleLabel())
                header->titleLabel()->setText(localized("热门群推荐"));
        }
        return header;
    }
    auto cell = std::dynamic_pointer_cast<MVChatGroupSearchCell>(
        tableView.dequeueReusableCellWithIdentifier(MVChatGroupSearchCell::kClassName));
    auto list = listModel();
    // The lists hold a general item type, hence the cast. An item of another kind becomes null,
    // which the cell draws as an empty group.
    if (cell && list && indexPath.row >= 0 && static_cast<size_t>(indexPath.row) < list->list().size())
        cell->setCellWithChatGroupBrief(
            std::dynamic_pointer_cast<MVChatGroupBriefModel>(list->list()[static_cast<size_t>(indexPath.row)]));
    return cell;
}

std::optional<double> MVChatGroupSearchController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    return indexPath.section == 0 ? kHeaderHeight : MVChatGroupSearchCell::cellHeight();
}

void MVChatGroupSearchController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    tableView.deselectRowAtIndexPath(indexPath, true);
    auto list = listModel();
    // Taps on the heading do nothing. The row is checked against the list as it is now, because
    // the mode or the contents may have changed since the table was drawn.
    if (indexPath.section != 1 || !list || indexPath.row < 0 ||
        static_cast<size_t>(indexPath.row) >= list->list().size())
        return;
    auto brief = std::dynamic_pointer_cast<MVChatGroupBriefModel>(list->list()[static_cast<size_t>(indexPath.row)]);
    auto navigation = navigationController();
    if (!brief || !navigation)
        return;
    navigation->pushViewController(std::make_shared<MVChatGroupBriefController>(brief->dialogId), true);
    // The tag records which list the group was opened from, taken from the mode at the time of the
    // tap.
    groupSearchEvents(isSearch_ ? "群详情进入_搜索结果（从搜索结果点进来的）"
                                : "群详情进入_热门群推荐（从热门群推荐点进来的）");
}

void MVChatGroupSearchController::scrollViewWillBeginDragging(ui::ScrollView&) {
    MV_CHECK_MAIN_LOOP();
    // Dragging the list puts the keyboard away. The check for editing limits the reload to the
    // drag that ends the input, so ordinary scrolling does not reload the table.
    if (searchBar_ && searchBar_->isEditing()) {
        searchBar_->resignFirstResponder();
        tableView()->reloadData();
    }
}
