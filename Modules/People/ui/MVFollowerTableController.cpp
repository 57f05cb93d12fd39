/*
 * Runs a paged follower table on top of a list model that the subclass supplies. viewDidLoad
 * builds the bar, makes the model and asks for the first page; loadMore asks the same model for
 * the next one. Both answers reload the table and pass on whether more pages exist, while the hint
 * view tells loading from empty. The data source and tap methods read rows through
 * followerAtIndex, so the model's list is the single source of what is shown.
 */
#include "PeopleUI/MVFollowerTableController.h"

#include "People/MVFailureText.h"
#include "PeopleUI/MVFollowScreenTexts.h"

#include "Base/QBHttpRequest/QBError.h"
#include "Interface/Cell/MVStudentCell.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Rows/MVUserPageRoute.h"
#include "Interface/Toast/QBToast.h"
#include "platform/SharedFrom.h"
#include "ui/NavigationController.h"

using follow_screen::localized;

void MVFollowerTableController::viewDidLoad() {
    MVCustomTableViewController::viewDidLoad();
    buildNavigationBar();
    tableView()->registerNibForCellReuseIdentifier([] { return MVStudentCell::cell(); }, MVStudentCell::kClassName);
    UIViewControllerLoad::addHintViewToSuperView(*this, view());

    // The model must exist before the request below, which uses it without a null check, so
    // makeListModel has to return one.
    listModel_ = makeListModel();
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    auto weak = weakFrom(this);
    // True asks for the first page, false in loadMore for a following one. The callbacks hold the
    // screen weakly, so an answer that arrives after it is closed does not touch it.
    listModel_->getListAtFirst(
        true,
        [weak] {
            auto self = weak.lock();
            if (!self)
                return;
            UIViewControllerLoad::setHintType(*self,
                                              self->listModel_->list().empty() ? QBHintTypeNoData : QBHintTypeNone);
            self->tableView()->reloadData();
            self->setHasMore(self->listModel_->hasMore());
        },
        [weak](const QBError& error) {
            // The toast needs no screen and shows even when this one is gone. The hint goes to
            // none, not to no data, because a failed load does not prove that there are no
            // followers.
            QBToast::showText(failureText(error.errMessage));
            if (auto self = weak.lock())
                UIViewControllerLoad::setHintType(*self, QBHintTypeNone);
        });
    // Shown from the start; only a page that says there is no more hides it.
    setEnableLoadMore(true);
    setHasMore(true);
}

void MVFollowerTableController::loadMore() {
    // The footer may ask before viewDidLoad has made the model; then there is nothing to page
    // through.
    if (!listModel_)
        return;
    auto weak = weakFrom(this);
    listModel_->getListAtFirst(
        false,
        [weak] {
            auto self = weak.lock();
            if (!self)
                return;
            self->tableView()->reloadData();
            self->loadMoreEndWithHasMore(self->listModel_->hasMore());
        },
        [weak](const QBError& error) {
            QBToast::showText(failureText(error.errMessage));
            // The footer stays, so pulling again retries.
            if (auto self = weak.lock())
                self->loadMoreEndWithHasMore(true);
        });
}

std::shared_ptr<ui::View> MVFollowerTableController::createNoDataView() {
    return hitLabelWithText(localized("无粉丝"));
}

// Null for a missing model, an index outside the list, or an entry that is not a user; callers
// treat all three as no row.
std::shared_ptr<MVUserModel> MVFollowerTableController::followerAtIndex(long index) const {
    if (!listModel_ || index < 0 || static_cast<size_t>(index) >= listModel_->list().size())
        return nullptr;
    return std::dynamic_pointer_cast<MVUserModel>(listModel_->list()[index]);
}

long MVFollowerTableController::numberOfRowsInSection(ui::TableView&, long) {
    return listModel_ ? static_cast<long>(listModel_->list().size()) : 0;
}

std::shared_ptr<ui::TableViewCell> MVFollowerTableController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                    ui::IndexPath indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(MVStudentCell::kClassName, indexPath);
    auto row = std::dynamic_pointer_cast<MVStudentCell>(cell);
    // The cell is returned even if it could not be filled, since the table needs one for each row
    // it asks about.
    if (auto follower = followerAtIndex(indexPath.row); row && follower)
        row->setCellWithAvatarUrl(follower->avatarThumbUrl.value_or(""), follower->nickname());
    return cell;
}

std::optional<double> MVFollowerTableController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    return MVStudentCell::classCellHeight();
}

void MVFollowerTableController::didSelectRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
    auto follower = followerAtIndex(indexPath.row);
    if (!follower)
        return;
    // The route decides which page fits the user; without a page or a navigation controller the
    // tap does nothing.
    auto page = MVUserPageRoute::userDetailControllerWithUser(follower);
    if (auto navigation = navigationController(); navigation && page)
        navigation->pushViewController(page, true);
}
