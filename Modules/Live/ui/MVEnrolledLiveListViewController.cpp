/*
 * Listens for the purchase notification from the time its view loads and then refreshes the list.
 */
#include "LiveUI/MVEnrolledLiveListViewController.h"

#include "platform/RunLoop.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"

std::shared_ptr<MVEnrolledLiveListViewController>
MVEnrolledLiveListViewController::initWithLiveListModel(const std::shared_ptr<MVLiveBaseListModel>& liveListModel) {
    return std::make_shared<MVEnrolledLiveListViewController>(liveListModel, std::nullopt);
}

void MVEnrolledLiveListViewController::viewDidLoad() {
    MVLiveListViewController::viewDidLoad();
    buyToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        kGlobalNotificationBuyLiveSuccess, nullptr,
        platform::weakCall(weakFrom(this), [](MVEnrolledLiveListViewController& self, const platform::Notification&) {
            self.buyLiveSuccess();
        }));
}

void MVEnrolledLiveListViewController::buyLiveSuccess() {
    setLastDisappearTime(platform::now());
    // The helper and the table are each checked, so a notification that finds either one absent
    // still does the rest.
    if (loadHelper())
        loadHelper()->loadAtFirst();
    if (tableView())
        tableView()->reloadData();
}
