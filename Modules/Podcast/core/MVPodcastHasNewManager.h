#pragma once

#include "Podcast/MVPodcastModel.h"

#include "Base/QBListModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class MVChatMessage;

// The followed teachers' new podcasts: the message list's entry (a preview, the latest notice's time, the notices
// not yet seen, whether the entry shows) fed by the chat sync's new-podcast notices, and the paged list of those
// teachers' podcasts ("ugc/live/getfans"). Kept in the account's own file ("MVPodcastHasNewManager" followed by
// the account id); another account's sign-in swaps to its file. The chat badge counts unReadCount; the chat core
// recomputes it once after each sync, this entry after clearing or hiding. Main run loop only.
class MVPodcastHasNewManager : public QBModelOf<MVPodcastHasNewManager, QBListModel, "MVPodcastHasNewManager"> {
public:
    using MetaHooks = QBAccountSaveKey<QBListModel::MetaHooks>;

    // Posted with no object after every change of the entry.
    static constexpr char kDataChangedNotification[] = "MVPodcastHasNewManagerDataChangedNotification";

    // The teacher's name followed at once by the podcast's title.
    std::optional<std::string> content;
    // The latest notice's time, seconds since 1970.
    int64_t time = 0;
    int64_t unReadCount = 0;
    bool showInMessage = false;

    // Made once from the signed-in account's file; its first state is announced through the main run loop.
    static std::shared_ptr<MVPodcastHasNewManager> sharedManager();
    // Hands the chat sync's new-podcast notices and the badge's count to the shared entry.
    static void installChatHooks();

    static void describeProperties(QBPropertyTable<MVPodcastHasNewManager>& table);
    // The file is only ever read into a new or reset entry, so a value it lacks is the field's default, never one
    // held before.
    void init() override;

    const QBModelClass* itemClass() const override { return &MVPodcastModel::modelClass(); }
    // "ugc/live/getfans" with the offset only.
    std::shared_ptr<QBRequestHandle> postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                        FailureBlock failureBlock) override;
    std::vector<std::shared_ptr<QBModel>> dealEntity(const std::optional<nlohmann::json>& entity,
                                                     const std::optional<nlohmann::json>& extend,
                                                     std::vector<std::shared_ptr<QBModel>> list) override;
    // Delegates, then an immediate save.
    void handleListUpdate() override;

    // A new-podcast notice (message type 10001); one already read updates the entry but not the count.
    void itemHasNewWithChatMessage(const MVChatMessage& message, bool isRead);
    // Clears the count (also when already 0), then the chat badge is recomputed.
    void clearUnReadCount();
    // Hiding also clears the count; either way the chat badge is recomputed.
    void setShowInMessage(bool show);
    void handleUpdate();

    // The podcasts, typed.
    std::vector<std::shared_ptr<MVPodcastModel>> podcasts() const;

protected:
    void accountDataDidReload() override { handleUpdate(); }
};
