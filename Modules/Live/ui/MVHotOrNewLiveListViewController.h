#pragma once

#include "LiveUI/MVLiveListViewController.h"

#include "platform/NotificationCenter.h"

// The hot or new lives page of the all-lives screen: follows edits made on the detail page and the rooms'
// refetched lives without asking the service.
class MVHotOrNewLiveListViewController : public MVLiveListViewController {
public:
    using MVLiveListViewController::MVLiveListViewController;
    static std::shared_ptr<MVHotOrNewLiveListViewController>
    initWithLiveListModel(const std::shared_ptr<MVLiveBaseListModel>& liveListModel);

    void viewDidLoad() override;
    void liveLocalUpdate(const platform::Notification& notification);
    void liveAssistantsUpdate(const platform::Notification& notification);

private:
    platform::NotificationToken localUpdateToken_;
    platform::NotificationToken assistantsUpdateToken_;
};
