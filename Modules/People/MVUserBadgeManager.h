#pragma once

#include "People/MVStudentModel.h"

#include "Interface/PopView/QBPopView.h"

#include <memory>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

class MVUserBadgeTipView;

// The badges just earned, waiting for their congratulation pop-up: shown one at a time, oldest first, each
// taken out of the queue (and its file) before it is seen. The queue and its file are the signed-in account's.
// Main run loop only.
class MVUserBadgeManager : public QBModelOf<MVUserBadgeManager, QBModel, "MVUserBadgeManager">,
                           public QBPopViewDelegate {
public:
    using MetaHooks = QBAccountSaveKey<QBModel::MetaHooks>;

    // Made on first call from the signed-in account's file.
    static std::shared_ptr<MVUserBadgeManager> sharedManager();

    // Waiting badges, oldest first.
    std::vector<std::shared_ptr<MVUserBadgeModel>> list;

    // A pop-up of the queue is on screen.
    bool isShowing() const { return isShowing_; }
    const std::shared_ptr<MVUserBadgeTipView> showingView() const { return showingView_.lock(); }

    // The content text of a badge notice from the chat sync: the badge it carries joins the queue unless an
    // equal one is already waiting. Content that is not a badge object is skipped.
    void addItemWithChatMessageContent(std::string_view content);
    // Shows the oldest waiting badge unless one is on screen.
    void showBadgeIfNeeded();

    void viewDidHide(QBPopView& popView) override;

    // Observes the account once made.
    void init() override;
    static void describeProperties(QBPropertyTable<MVUserBadgeManager>& table);

protected:
    void accountDataDidReload() override;

private:
    bool isShowing_ = false;
    std::weak_ptr<MVUserBadgeTipView> showingView_;
};
