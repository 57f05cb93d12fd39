#pragma once

#include "Base/QBModel.h"
// The own profile's change notification: the teacher's verification state feeds the red dot.
#include "People/MVProfileManager.h"

#include "platform/NotificationCenter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Posted with the new unread count as the object (a std::shared_ptr<int64_t>).
inline constexpr char kMVBadgeManagerChatBadgeChangedNotification[] = "MVBadgeManagerChatBadgeChangedNotification";
// Posted without object whenever an input of the profile tab's red dot may have changed.
inline constexpr char kMVBadgeManagerMyBadgeChangedNotification[] = "MVBadgeManagerMyBadgeChangedNotification";

// The counts behind the tab bar's badges: the unread chat count and the settings entry's red dot, in one file
// for the installation. Main run loop only.
class MVBadgeManager : public QBModelOf<MVBadgeManager, QBModel, "MVBadgeManager"> {
public:
    // The own teacher profile's verifyStatus (0: approved). The people subsystem installs it; until then a
    // teacher counts as approved.
    using VerifyStatusSource = std::function<int64_t()>;
    // The chat core's unread total. The chat screens install it with the chat manager; until then the stored
    // count stands.
    using ChatBadgeSource = std::function<int64_t()>;

    // Loaded from disk on first call.
    static std::shared_ptr<MVBadgeManager> sharedManager();

    int64_t chatBadge() const { return chatBadge_; }
    // An unchanged count posts nothing.
    void setChatBadge(int64_t badge);
    int64_t mySettingBadge() const { return mySettingBadge_; }
    void setMySettingBadge(int64_t badge);

    // The profile tab's red-dot count, computed afresh from the stores and the edition.
    int64_t myBadge() const;

    void setTeacherVerifyStatusSource(VerifyStatusSource source) { verifyStatusSource_ = std::move(source); }
    bool hasTeacherVerifyStatusSource() const { return static_cast<bool>(verifyStatusSource_); }
    // Reads the source now and again on every <changedNotification>, keeping the count as setChatBadge does.
    void setChatBadgeSource(ChatBadgeSource source, const std::string& changedNotification);
    bool hasChatBadgeSource() const { return static_cast<bool>(chatBadgeSource_); }

    static void describeProperties(QBPropertyTable<MVBadgeManager>& table);

private:
    void didCreate();

    int64_t chatBadge_ = 0;
    int64_t mySettingBadge_ = 0;
    VerifyStatusSource verifyStatusSource_;
    ChatBadgeSource chatBadgeSource_;
    platform::NotificationToken profileToken_;
    platform::NotificationToken chatBadgeToken_;
};
