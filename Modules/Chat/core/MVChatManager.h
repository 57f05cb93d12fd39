#pragma once

#include "Chat/MVChatInfoBase.h"
#include "Chat/MVChatMessage.h"
#include "Chat/MVChatSessionGroup.h"
#include "Chat/MVChatSessionSingle.h"

#include "Base/QBModel.h"
#include "People/MVUserModel.h"

#include "platform/NotificationCenter.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

inline constexpr char kMVChatManagerChatInfoChangedNotification[] = "MVChatManagerChatInfoChangedNotification";
// Posted each time the unread total is set, also when it is read from the account's file. Object: the total (a
// std::shared_ptr<int64_t>).
inline constexpr char kMVChatManagerBadgeChangedNotification[] = "MVChatManagerBadgeChangedNotification";
// Object: the sorted live-room messages of one sync (a std::vector<std::shared_ptr<MVChatMessage>>).
inline constexpr char kMVChatManagerLiveGroupMessageReceiveNotification[] =
    "kMVChatManagerLiveGroupMessageReceiveNotification";
// Object: the group's MVChatGroupDetailSummary.
inline constexpr char kMVChatGroupManagerChatGroupUpdatedNotification[] =
    "MVChatGroupManagerChatGroupUpdatedNotification";

// The signed-in account's chat state: the conversation list, the open sessions, the sync position, drafts, pins,
// unread counts and the total of the messages tab. The one receiver of the chat sync, which hands every message
// to its owner. One file per account. Main run loop only.
class MVChatManager : public QBModelOf<MVChatManager, QBModel, "MVChatManager"> {
public:
    using MetaHooks = QBAccountSaveKey<QBModel::MetaHooks>;
    using Messages = std::vector<std::shared_ptr<MVChatMessage>>;

    static std::shared_ptr<MVChatManager> sharedManager();

    // ---- saved

    std::vector<std::shared_ptr<MVChatInfoBase>> chatInfoList;
    std::vector<int64_t> serverEmptyForSingle;
    std::vector<int64_t> serverEmptyForGroup;
    int64_t lastReceiveMessageId = 0;

    // ---- in memory

    std::vector<std::shared_ptr<MVChatSessionBase>> sessionList;
    bool isGettingMessages = false;
    bool hasNewMessageWhenGettingMessages = false;

    int64_t badge() const { return badge_; }
    // Posts kMVChatManagerBadgeChangedNotification, which the tab bar's badge follows.
    void setBadge(int64_t badge);

    // ---- sessions and entries

    std::shared_ptr<MVChatSessionSingle>
    sessionSingleWithUser(const std::shared_ptr<MVUserModel>& user,
                          const std::shared_ptr<MVChatSessionBaseDelegate>& delegate = nullptr);
    std::shared_ptr<MVChatSessionGroup>
    sessionGroupWithDialogId(int64_t dialogId, const std::shared_ptr<MVChatSessionBaseDelegate>& delegate = nullptr);
    std::shared_ptr<MVChatSessionBase> getSessionWithChatId(int64_t chatId, int64_t chatType) const;
    std::shared_ptr<MVChatInfoBase> getChatInfoWithChatId(int64_t chatId, int64_t chatType) const;

    // ---- server-empty marks

    bool serverHasMoreWithChatId(int64_t chatId, int64_t chatType) const;
    void setServerEmptyWithChatId(int64_t chatId, int64_t chatType);

    // ---- changes

    std::optional<std::string> draftWithChatId(int64_t chatId, int64_t chatType) const;
    void setDraft(const std::optional<std::string>& draft, int64_t chatId, int64_t chatType,
                  const std::shared_ptr<MVUserModel>& userInfo);
    void deleteMessagesWithChatId(int64_t chatId, int64_t chatType);
    void clearBadgeWithChatId(int64_t chatId, int64_t chatType);
    void clearAllBadge();
    void upMessagesWithChatId(int64_t chatId, int64_t chatType);
    void unUpMessagesWithChatId(int64_t chatId, int64_t chatType);
    void updateBadge();
    void updateUser(const std::shared_ptr<MVUserModel>& user);

    // ---- sync

    void getMessages();
    void updateChatInfoWithChatMessage(const std::shared_ptr<MVChatMessage>& message, int64_t maxRecordMessageId);
    // What a successful sync does with its messages (everything after the reply was read): one page, then the
    // end of the sync.
    void syncDidSucceed(Messages messages, int64_t maxRecordMessageId);
    // One page of the sync: its ordinary messages are stored first, and only once they are in the file does the
    // sync position move past the page and the rest of it go to its owners. False when the page could not be
    // stored: the sync ends there, failed, and the next one fetches the page again.
    bool syncDidReceivePage(Messages messages, int64_t maxRecordMessageId, int64_t skippedThrough = 0);
    // The end of a sync whose every page was kept.
    void syncDidFinish();

    // Bumped by every reset: an answer asked for before it belongs to another account's state.
    uint64_t accountGeneration() const { return accountGeneration_; }

    // ---- the model

    void init() override;
    void setDefaultValues() override;
    void mergeValuesFromPropertyJSONDictionary(const nlohmann::json& dictionary) override;
    static void describeProperties(QBPropertyTable<MVChatManager>& table);

    // Debounced save to the file of the account signed in now; the account change writes a waiting one at
    // once, to that account's file, before the state is reset.
    void saveSoon();
    void flushPendingSave();
    bool hasPendingSave() const { return pendingSavePath_.has_value(); }

private:
    void pri_init();
    // The entries' previews worded again in the interface's language of now, from their stored messages.
    void rewordPreviews();
    void observe();
    void accountDidSignIn();
    void accountDidSignOut();
    void receivePushMessage(const platform::Notification& notification);
    void sessionLastMessageChanged(const platform::Notification& notification);
    void chatGroupUpdated(const platform::Notification& notification);
    void postChanged();
    void addSession(const std::shared_ptr<MVChatSessionBase>& session,
                    const std::shared_ptr<MVChatSessionBaseDelegate>& delegate);
    std::vector<int64_t>& serverEmptyList(int64_t chatType);
    const std::vector<int64_t>& serverEmptyList(int64_t chatType) const;
    std::vector<std::shared_ptr<MVChatInfoBase>>::iterator findEntry(int64_t chatId, int64_t chatType);
    static std::shared_ptr<MVChatInfoBase> makeEntry(int64_t chatId, int64_t chatType);

    void syncDidFail();
    // Files a page's sorted messages and control messages; false when a control message changed the account.
    bool fileMessagesOfPage(const Messages& filed, int64_t maxRecordMessageId, uint64_t generation);
    // What filing one message does to its entry, which the caller then moves to the top. describe is false when
    // a later message of the same page describes the entry anyway.
    void fileMessage(MVChatInfoBase& entry, const MVChatMessage& message, int64_t maxRecordMessageId, bool describe);

    // While one is alive, the saves asked for make one save when the last one ends.
    class FileBatch {
    public:
        explicit FileBatch(MVChatManager& manager) : manager_(manager) { ++manager_.fileBatchDepth_; }
        ~FileBatch() {
            if (--manager_.fileBatchDepth_ == 0)
                saveNow();
        }
        FileBatch(const FileBatch&) = delete;
        FileBatch& operator=(const FileBatch&) = delete;
        // The save asked for so far, now (debounced as ever).
        void saveNow() {
            if (!manager_.saveWantedByBatch_)
                return;
            manager_.saveWantedByBatch_ = false;
            const int depth = std::exchange(manager_.fileBatchDepth_, 0);
            manager_.saveSoon();
            manager_.fileBatchDepth_ = depth;
        }

    private:
        MVChatManager& manager_;
    };

    int64_t badge_ = 0;
    uint64_t accountGeneration_ = 0;
    // A store that cannot be written is reported once, not at every sync that finds it so.
    bool storeFailureReported_ = false;
    int fileBatchDepth_ = 0;
    bool saveWantedByBatch_ = false;
    std::optional<std::filesystem::path> pendingSavePath_;
    std::vector<platform::NotificationToken> tokens_;
};
