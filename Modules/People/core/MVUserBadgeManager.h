#pragma once

#include "People/MVPeopleHooks.h"
#include "People/MVStudentModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

// The badges just earned, waiting for their congratulation pop-up: shown one at a time, oldest first, each
// taken out of the queue (and its file) before it is seen. The queue and its file are the signed-in account's.
// Main run loop only.
class MVUserBadgeManager : public QBModelOf<MVUserBadgeManager, QBModel, "MVUserBadgeManager"> {
public:
    using MetaHooks = QBAccountSaveKey<QBModel::MetaHooks>;

    // Made on first call from the signed-in account's file.
    static std::shared_ptr<MVUserBadgeManager> sharedManager();

    // One for every queue of the process.
    static void setPresenter(MVUserBadgePresenter presenter);
    static bool hasPresenter();

    // Waiting badges, oldest first.
    std::vector<std::shared_ptr<MVUserBadgeModel>> list;

    // A pop-up of the queue is on screen.
    bool isShowing() const { return isShowing_; }

    // The content text of a badge notice from the chat sync: the badge it carries joins the queue unless an
    // equal one is already waiting. Content that is not a badge object is skipped.
    void addItemWithChatMessageContent(std::string_view content);
    // Shows the oldest waiting badge unless one is on screen.
    void showBadgeIfNeeded();

    // Observes the account once made.
    void init() override;
    static void describeProperties(QBPropertyTable<MVUserBadgeManager>& table);

protected:
    void accountDataDidReload() override;

private:
    // The pop-up shown as the number `shown` left the screen; an earlier one's leaving changes nothing.
    void badgeDidHide(uint64_t shown);

    bool isShowing_ = false;
    uint64_t shownCount_ = 0;
    MVUserBadgePresenter::Hide hideShown_;
};
