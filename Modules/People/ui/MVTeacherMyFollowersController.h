#pragma once

#include "People/MVMyFollowerListModel.h"
#include "PeopleUI/MVFollowerTableController.h"

#include <cstdint>
#include <functional>
#include <memory>

// The signed-in teacher's followers. Pushed from the teacher home it shows the count in its title and a back
// button; presented from a link (first screen of its navigation controller) it shows "粉丝" alone and a
// dismiss button.
class MVTeacherMyFollowersController : public MVFollowerTableController {
public:
    // The own profile's follower count. The teacher's own profile sits above the people screens and installs
    // it when it starts; until then the count is 0.
    using FollowerCountSource = std::function<int64_t()>;
    static void setFollowerCountSource(FollowerCountSource source);
    static int64_t ownFollowerCount();

    std::shared_ptr<MVMyFollowerListModel> myFollowerListModel() const;

    // Dismisses the navigation controller it was presented in, else goes back one screen.
    void onDismiss();
    // Whether it is the first screen of its navigation controller.
    bool isRootOfNavigation() const;

protected:
    std::shared_ptr<QBListModel> makeListModel() override;
    void buildNavigationBar() override;
};
