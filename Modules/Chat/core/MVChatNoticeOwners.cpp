#include "Chat/MVChatNoticeOwners.h"

#include "platform/MainLoopChecker.h"
#include "platform/SharedInstances.h"

namespace {

class NoReviewOwner : public MVChatReviewNoticeOwner {
public:
    // False tells the caller that the message was not taken.
    bool addItemWithChatMessage(const MVChatMessage&, bool) override { return false; }
    int64_t unreadCount() const override { return 0; }
};

class NoPodcastOwner : public MVChatPodcastNoticeOwner {
public:
    void itemHasNewWithChatMessage(const MVChatMessage&, bool) override {}
    int64_t unreadCount() const override { return 0; }
};

class NoBadgeOwner : public MVChatBadgeNoticeOwner {
public:
    void addItemWithChatMessageContent(const std::string&) override {}
};

class NoGroupOwner : public MVChatGroupOwner {
public:
    void handleControlMessage(const std::shared_ptr<MVChatMessage>&) override {}
    void setChatGroupMembershipWithDialogId(int64_t, bool) override {}
    void getChatGroupDetailWithDialogId(int64_t) override {}
    int64_t chatGroupAskCount() const override { return 0; }
    void transferChatGroupDialogIds(const nlohmann::json&) override {}
    void transferChatGroupAskList(const nlohmann::json&) override {}
};

// No slot may ever be empty, because the getters dereference them unchecked; the initialisers here
// and the fallback in each setter keep it so.
struct Owners {
    std::shared_ptr<MVChatReviewNoticeOwner> review = std::make_shared<NoReviewOwner>();
    std::shared_ptr<MVChatPodcastNoticeOwner> podcast = std::make_shared<NoPodcastOwner>();
    std::shared_ptr<MVChatBadgeNoticeOwner> badge = std::make_shared<NoBadgeOwner>();
    std::shared_ptr<MVChatGroupOwner> group = std::make_shared<NoGroupOwner>();
};

Owners& owners() {
    return *platform::Shared<Owners>::get([] { return std::make_shared<Owners>(); });
}

} // namespace

MVChatReviewNoticeOwner& MVChatNoticeOwners::review() {
    MV_CHECK_MAIN_LOOP();
    // The reference does not keep the owner alive: a later setReviewOwner lets go of the slot's
    // share, so ask again instead of storing it.
    return *owners().review;
}
MVChatPodcastNoticeOwner& MVChatNoticeOwners::podcast() {
    MV_CHECK_MAIN_LOOP();
    return *owners().podcast;
}
MVChatBadgeNoticeOwner& MVChatNoticeOwners::badge() {
    MV_CHECK_MAIN_LOOP();
    return *owners().badge;
}
MVChatGroupOwner& MVChatNoticeOwners::group() {
    MV_CHECK_MAIN_LOOP();
    return *owners().group;
}

void MVChatNoticeOwners::setReviewOwner(std::shared_ptr<MVChatReviewNoticeOwner> owner) {
    MV_CHECK_MAIN_LOOP();
    // The pointer is tested before it is moved from, and the old owner loses this slot's share on
    // assignment.
    owners().review = owner ? std::move(owner) : std::make_shared<NoReviewOwner>();
}
void MVChatNoticeOwners::setPodcastOwner(std::shared_ptr<MVChatPodcastNoticeOwner> owner) {
    MV_CHECK_MAIN_LOOP();
    owners().podcast = owner ? std::move(owner) : std::make_shared<NoPodcastOwner>();
}
void MVChatNoticeOwners::setBadgeOwner(std::shared_ptr<MVChatBadgeNoticeOwner> owner) {
    MV_CHECK_MAIN_LOOP();
    owners().badge = owner ? std::move(owner) : std::make_shared<NoBadgeOwner>();
}
void MVChatNoticeOwners::setGroupOwner(std::shared_ptr<MVChatGroupOwner> owner) {
    MV_CHECK_MAIN_LOOP();
    owners().group = owner ? std::move(owner) : std::make_shared<NoGroupOwner>();
}
