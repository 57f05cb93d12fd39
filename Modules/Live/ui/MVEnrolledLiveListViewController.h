#pragma once

#include "LiveUI/MVLiveListViewController.h"

#include "platform/NotificationCenter.h"

// The bought lives page of the all-lives screen: a purchase or enrolment anywhere loads its first page again.
class MVEnrolledLiveListViewController : public MVLiveListViewController {
public:
    using MVLiveListViewController::MVLiveListViewController;
    static std::shared_ptr<MVEnrolledLiveListViewController>
    initWithLiveListModel(const std::shared_ptr<MVLiveBaseListModel>& liveListModel);

    void viewDidLoad() override;
    void buyLiveSuccess() override;

private:
    platform::NotificationToken buyToken_;
};
