/*
 * Fills in the follower table for one user: the constructor only stores the id and count, and the
 * two overrides turn them into the list model and the title.
 */
#include "PeopleUI/MVOtherFollowerController.h"

#include "PeopleUI/MVFollowScreenTexts.h"

#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"

MVOtherFollowerController::MVOtherFollowerController(int64_t userId, int64_t followerCount)
    : userId_(userId), followerCount_(followerCount) {}

// The cast gives null when the base holds no model or one of another type.
std::shared_ptr<MVOtherFollowerListModel> MVOtherFollowerController::otherFollowerListModel() const {
    return std::dynamic_pointer_cast<MVOtherFollowerListModel>(followerListModel());
}

std::shared_ptr<QBListModel> MVOtherFollowerController::makeListModel() {
    return MVOtherFollowerListModel::initWithUserId(userId_);
}

void MVOtherFollowerController::buildNavigationBar() {
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(
        follow_screen::followerTitleWithCount(followerCount_));
}
