/*
 * Turns the follower table into the list of one's own followers, with its own list model and a bar
 * that depends on where the screen sits in the navigation stack. The same place test picks the
 * bar's left button when it is built and the way out when onDismiss() runs. The title takes the
 * follower count at the moment the bar is built, from a function shared by the process.
 */
#include "PeopleUI/MVTeacherMyFollowersController.h"

#include "PeopleUI/MVFollowScreenTexts.h"

#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/QBSkin.h"
#include "platform/SharedFrom.h"
#include "platform/SharedInstances.h"
#include "platform/WeakCall.h"
#include "ui/NavigationController.h"

namespace {

// Gives the function a type of its own, as shared instances are looked up by type.
struct CountSource {
    MVTeacherMyFollowersController::FollowerCountSource source;
};

MVTeacherMyFollowersController::FollowerCountSource& countSource() {
    // Dropped between tests with the other shared instances.
    return platform::Shared<CountSource>::get()->source;
}

} // namespace

void MVTeacherMyFollowersController::setFollowerCountSource(FollowerCountSource source) {
    countSource() = std::move(source);
}

int64_t MVTeacherMyFollowersController::ownFollowerCount() {
    // A copy is called, so a source that installs another one while running does not destroy
    // itself.
    auto source = countSource();
    return source ? source() : 0;
}

std::shared_ptr<MVMyFollowerListModel> MVTeacherMyFollowersController::myFollowerListModel() const {
    // Null when there is no list model or it has another type.
    return std::dynamic_pointer_cast<MVMyFollowerListModel>(followerListModel());
}

std::shared_ptr<QBListModel> MVTeacherMyFollowersController::makeListModel() {
    return MVMyFollowerListModel::create();
}

bool MVTeacherMyFollowersController::isRootOfNavigation() const {
    auto navigation = navigationController();
    // front() on an empty stack is undefined, so that case ends here.
    if (!navigation || navigation->viewControllers().empty())
        return false;
    return navigation->viewControllers().front().get() == this;
}

void MVTeacherMyFollowersController::buildNavigationBar() {
    auto item = UIViewControllerCustomNavigationBar::qb_navigationItem(*this);
    // The pushed form returns before the left button is touched.
    if (!isRootOfNavigation()) {
        item->setTitle(follow_screen::followerTitleWithCount(ownFollowerCount()));
        return;
    }
    item->setTitle(follow_screen::localized("粉丝"));
    auto weak = weakFrom(this);
    UIViewControllerCustomNavigationBar::setLeftBarButtonItemWithImage(
        *this, QBSkin::sharedManager()->imageForKey("nav_button_dismiss"),
        platform::weakCall(weak, [](MVTeacherMyFollowersController& self) { self.onDismiss(); }));
}

void MVTeacherMyFollowersController::onDismiss() {
    auto navigation = navigationController();
    if (!navigation)
        return;
    if (isRootOfNavigation())
        navigation->dismissViewControllerAnimated(true);
    else
        navigation->popViewControllerAnimated(true);
}
