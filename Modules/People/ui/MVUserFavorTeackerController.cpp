#include "PeopleUI/MVUserFavorTeackerController.h"

#include "People/MVFailureText.h"
#include "PeopleUI/MVFollowScreenTexts.h"
#include "PeopleUI/MVFollowTeacherCell.h"

#include "Base/QBHttpRequest/QBError.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Rows/MVUserPageRoute.h"
#include "Interface/Toast/QBToast.h"
#include "platform/RunLoop.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/InfiniteScrolling.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

#include <cmath>

using follow_screen::localized;

MVUserFavorTeackerController::MVUserFavorTeackerController(int64_t userId, std::string customTitle)
    : userId_(userId), customTitle_(std::move(customTitle)) {}

MVUserFavorTeackerController::~MVUserFavorTeackerController() {
    if (const auto& grid = collectionView())
        grid->setDelegate(nullptr);
}

void MVUserFavorTeackerController::viewDidLoad() {
    MVCustomCollectionViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(customTitle_);
    const auto& grid = collectionView();
    grid->registerClassForCellWithReuseIdentifier([] { return MVFollowTeacherCell::makeTeacherCell(); },
                                                  MVFollowTeacherCell::kReuseIdentifier);
    view()->setBackgroundColor(ui::Color::whiteColor());
    grid->setBackgroundColor(ui::Color::whiteColor());
    UIViewControllerLoad::addHintViewToSuperView(*this, view());

    auto weak = weakFrom(this);
    statusToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        kTeacherStatusChangedNotification, nullptr,
        platform::weakCall(weak, [](MVUserFavorTeackerController& self, const platform::Notification& notification) {
            self.teacherStatusChanged(notification);
        }));

    userFollowingListModel_ = MVUserFollowingListModel::initWithUserId(userId_);
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    loadFirstPage();
    // The grid owns the footer and the footer its action, so the action must not own the screen.
    ui::InfiniteScrollingView::attach(
        grid, platform::weakCall(weak, [](MVUserFavorTeackerController& self) { self.loadNextPage(); }));
}

void MVUserFavorTeackerController::loadFirstPage() {
    auto weak = weakFrom(this);
    userFollowingListModel_->getListAtFirst(
        true,
        [weak] {
            auto self = weak.lock();
            if (!self)
                return;
            UIViewControllerLoad::setHintType(*self, self->userFollowingListModel_->list().empty() ? QBHintTypeNoData
                                                                                                   : QBHintTypeNone);
            self->collectionView()->reloadData();
            self->showFooterAfterDelay();
        },
        [weak](const QBError& error) {
            QBToast::showText(failureText(error.errMessage));
            if (auto self = weak.lock())
                UIViewControllerLoad::setHintType(*self, QBHintTypeNone);
        });
}

void MVUserFavorTeackerController::loadNextPage() {
    auto weak = weakFrom(this);
    auto stopFooter = [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        if (auto footer = ui::InfiniteScrollingView::of(*self->collectionView()))
            footer->stopAnimating();
    };
    userFollowingListModel_->getListAtFirst(
        false,
        [weak, stopFooter] {
            stopFooter();
            if (auto self = weak.lock()) {
                self->collectionView()->reloadData();
                self->showFooterAfterDelay();
            }
        },
        [stopFooter](const QBError& error) {
            QBToast::showText(failureText(error.errMessage));
            stopFooter();
        });
}

void MVUserFavorTeackerController::showFooterAfterDelay() {
    auto weak = weakFrom(this);
    platform::RunLoop::main().dispatchAfter(kFooterDelay, [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        if (auto footer = ui::InfiniteScrollingView::of(*self->collectionView()))
            footer->setShowsInfiniteScrolling(self->userFollowingListModel_->hasMore());
    });
}

void MVUserFavorTeackerController::teacherStatusChanged(const platform::Notification& notification) {
    if (!userFollowingListModel_)
        return;
    for (const auto& teacher : userFollowingListModel_->teachers())
        teacher->updateTeacherIfNeeded(notification);
    if (const auto& grid = collectionView())
        grid->reloadData();
}

std::shared_ptr<ui::View> MVUserFavorTeackerController::createNoDataView() {
    return hitLabelWithText(localized("无关注老师"));
}

long MVUserFavorTeackerController::numberOfItemsInSection(ui::CollectionView&, long) {
    return userFollowingListModel_ ? static_cast<long>(userFollowingListModel_->list().size()) : 0;
}

std::shared_ptr<ui::CollectionViewCell>
MVUserFavorTeackerController::cellForItemAtIndexPath(ui::CollectionView& collectionView, ui::IndexPath indexPath) {
    auto cell = collectionView.dequeueReusableCellWithReuseIdentifier(MVFollowTeacherCell::kReuseIdentifier, indexPath);
    const auto& list = userFollowingListModel_->list();
    if (indexPath.item() >= 0 && static_cast<size_t>(indexPath.item()) < list.size())
        MVFollowTeacherCell::fillTeacherCell(*cell, std::dynamic_pointer_cast<MVTeacherModel>(list[indexPath.item()]),
                                             true);
    return cell;
}

void MVUserFavorTeackerController::didSelectItemAtIndexPath(ui::CollectionView&, ui::IndexPath indexPath) {
    const auto& list = userFollowingListModel_->list();
    if (indexPath.item() < 0 || static_cast<size_t>(indexPath.item()) >= list.size())
        return;
    auto page = MVUserPageRoute::userDetailControllerWithUser(list[indexPath.item()]);
    if (auto navigation = navigationController(); navigation && page)
        navigation->pushViewController(page, true);
}

ui::Size MVUserFavorTeackerController::itemSizeForScreenWidth(double width, bool pad) {
    // The height comes from the unrounded width, so rounding never stretches a tile.
    const double w = pad ? (width - 3 * kSpacing) / 4 : (width - 2 * kSpacing) / 3;
    return {std::floor(w), std::floor(w * (pad ? kItemAspectPad : kItemAspectPhone))};
}

std::optional<ui::Size> MVUserFavorTeackerController::sizeForItemAtIndexPath(ui::CollectionView&,
                                                                             ui::CollectionViewLayout&, ui::IndexPath) {
    const auto& screen = ui::Screen::main();
    return itemSizeForScreenWidth(screen.size().width, screen.isPad());
}

std::optional<ui::EdgeInsets> MVUserFavorTeackerController::insetForSectionAtIndex(ui::CollectionView&,
                                                                                   ui::CollectionViewLayout&, long) {
    return ui::EdgeInsets{kSpacing, 0, 0, 0};
}

std::optional<double> MVUserFavorTeackerController::minimumLineSpacingForSectionAtIndex(ui::CollectionView&,
                                                                                        ui::CollectionViewLayout&,
                                                                                        long) {
    return kSpacing;
}

std::optional<double> MVUserFavorTeackerController::minimumInteritemSpacingForSectionAtIndex(ui::CollectionView&,
                                                                                             ui::CollectionViewLayout&,
                                                                                             long) {
    return kSpacing;
}
