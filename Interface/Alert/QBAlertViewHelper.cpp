/*
 * Shows an alert and keeps its helper alive while the alert is up. present makes the helper the
 * alert's delegate, runs the custom block and the text set-up, puts the helper on the shared live
 * list and then shows the alert. When the pop-up reports its hide, viewDidHide takes the helper
 * off that list again.
 */
#include "Interface/Alert/QBAlertViewHelper.h"

#include "platform/MainLoopChecker.h"
#include "platform/SharedInstances.h"

#include <algorithm>

namespace {

struct LiveAlertList {
    std::vector<std::shared_ptr<QBAlertViewHelper>> helpers;
};

LiveAlertList& liveAlertList() {
    return *platform::Shared<LiveAlertList>::get();
}

} // namespace

QBAlertViewHelper::QBAlertViewHelper() {
    liveAlertList();
    alertView_ = QBPopView::create<QBAlertView>();
}

QBAlertViewHelper::~QBAlertViewHelper() = default;

std::shared_ptr<QBAlertView> QBAlertViewHelper::present(const std::shared_ptr<QBAlertViewHelper>& helper,
                                                        const CustomBlock& customBlock,
                                                        const std::function<void(QBAlertView&)>& setUp) {
    auto alert = helper->alertView_;
    alert->setPopViewDelegate(helper);
    // Before the texts and the layout, so that what it sets counts in the layout.
    if (customBlock)
        customBlock(alert);
    setUp(*alert);
    liveAlertList().helpers.push_back(helper);
    alert->show();
    return alert;
}

void QBAlertViewHelper::viewDidHide(QBPopView&) {
    MV_CHECK_MAIN_LOOP();
    // Keeps the helper alive through the erase: the list may hold the last other reference, and
    // losing it there would destroy this object inside its own method.
    auto keep = shared_from_this();
    auto& helpers = liveAlertList().helpers;
    helpers.erase(std::remove(helpers.begin(), helpers.end(), keep), helpers.end());
}

bool QBAlertViewHelper::respondsToSelector(std::string_view selector) const {
    MV_CHECK_MAIN_LOOP();
    return selector != kBackdropDidClickedSelector;
}

std::vector<std::shared_ptr<QBAlertViewHelper>> QBAlertViewHelper::liveHelpers() {
    MV_CHECK_MAIN_LOOP();
    return liveAlertList().helpers;
}
