#pragma once

#include "Review/MVReviewMessageManager.h"
#include "Review/MVReviewMessageModel.h"

#include "Chat/MVChatMessage.h"

#include "Base/QBModel.h"
#include "platform/NotificationCenter.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The comment notices of the signed-in account: the four per-type stores, their merged list newest first, and
// whether the messages tab's comment row is pinned. The pin lives in the file "ReviewMessages", shared by every
// account; the stores swap to the new account's files on every account change. Main run loop only.
class MVReviewMessageManagers : public QBModelOf<MVReviewMessageManagers, QBModel, "MVReviewMessageManagers"> {
public:
    struct MetaHooks : QBModel::MetaHooks {
        using QBModel::MetaHooks::MetaHooks;
        std::optional<std::string> saveKey() const override { return "ReviewMessages"; }
    };

    // Object: the shared stores. Posted after every change of the notices, the counts or the pin.
    static constexpr char kDataChangedNotification[] = "MVReviewManagerDataChangedNotification";

    bool isUp = false;
    // Seconds since 1970, with fraction.
    double upTime = 0;
    // Review types 1 to 4, in this order.
    std::vector<std::shared_ptr<MVReviewMessageManager>> messageManagers;

    static void describeProperties(QBPropertyTable<MVReviewMessageManagers>& table);

    // Made on first use, for the account signed in then; announces itself once through the main run loop.
    static std::shared_ptr<MVReviewMessageManagers> sharedManager();
    // Hands the chat sync's comment notices and the badge's count to the shared stores.
    static void installChatHooks();

    // True when the message is a comment notice, also one already held; false hands it on to other owners.
    bool addItemWithChatMessage(const MVChatMessage& message, bool isRead);
    // Newest first; notices of equal time keep their order of arrival.
    const std::vector<std::shared_ptr<MVReviewMessageModel>>& list();
    int64_t unReadCount() const;

    void clearUnReadCount();
    void deleteAll();
    void up();
    void unUp();

    std::shared_ptr<MVReviewMessageManager> managerWithReviewType(int64_t type) const;
    std::shared_ptr<MVReviewMessageManager> findReviewMessageManager(int64_t messageType) const;
    // The pin file; with true every store saves too.
    void saveToDiskShouldSaveMessages(bool shouldSaveMessages);

    // The stores of the account signed in now, the previous account's pending saves written first.
    void accountDidChanged();

private:
    void start();
    void loadStores(bool takeOverOlderFile);
    void postChanged();
    static void sortList(std::vector<std::shared_ptr<MVReviewMessageModel>>& notices);

    std::optional<std::vector<std::shared_ptr<MVReviewMessageModel>>> list_;
    platform::NotificationToken accountToken_;
};
