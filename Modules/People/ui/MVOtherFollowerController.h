#pragma once

#include "People/MVOtherFollowerListModel.h"
#include "PeopleUI/MVFollowerTableController.h"

#include <cstdint>
#include <memory>

// A teacher's followers, opened from the teacher's page. The title keeps the count the page had when it
// opened this screen, whatever number of rows loads.
class MVOtherFollowerController : public MVFollowerTableController {
public:
    MVOtherFollowerController(int64_t userId, int64_t followerCount);

    int64_t userId() const { return userId_; }
    int64_t followerCount() const { return followerCount_; }
    std::shared_ptr<MVOtherFollowerListModel> otherFollowerListModel() const;

protected:
    std::shared_ptr<QBListModel> makeListModel() override;
    void buildNavigationBar() override;

private:
    int64_t userId_ = 0;
    int64_t followerCount_ = 0;
};
