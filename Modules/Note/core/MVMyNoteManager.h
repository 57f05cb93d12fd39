#pragma once

#include "Note/MVNoteModel.h"

#include "Base/Models/MVImageModel.h"
#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBListModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class MVChatMessage;
class MVUserModel;

// Posted without object after every change of the notes or the drafts.
inline constexpr char kMVMyNoteManagerUpdatedNotification[] = "MVMyNoteManagerUpdatedNotification";

// The signed-in account's published notes (paged from "ugc/note/get", locally published or changed ones first)
// and its drafts (only on this phone, the most recently changed first), both in the account's own file
// ("MVMyNoteManager" followed by the account id). A reply that comes back after another account signed in still
// answers its caller but changes neither list nor the profile's count. Main run loop only.
class MVMyNoteManager : public QBModelOf<MVMyNoteManager, QBListModel, "MVMyNoteManager"> {
public:
    using MetaHooks = QBAccountSaveKey<QBListModel::MetaHooks>;
    using Images = std::vector<std::shared_ptr<MVImageModel>>;
    using Progress = std::function<void(int64_t done)>;
    using NoteSuccess = std::function<void(const std::shared_ptr<MVNoteModel>& note)>;
    using Success = std::function<void()>;

    std::vector<std::shared_ptr<MVNoteModel>> draftNoteList;

    // Made on first call from the signed-in account's file.
    static std::shared_ptr<MVMyNoteManager> sharedManager();

    static void describeProperties(QBPropertyTable<MVMyNoteManager>& table);
    void init() override;

    // ---- paging ("ugc/note/get" of the signed-in account)
    std::shared_ptr<QBRequestHandle> postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                        FailureBlock failureBlock) override;
    const QBModelClass* itemClass() const override { return &MVNoteModel::modelClass(); }
    std::vector<std::shared_ptr<QBModel>> dealEntity(const std::optional<nlohmann::json>& entity,
                                                     const std::optional<nlohmann::json>& extend,
                                                     std::vector<std::shared_ptr<QBModel>> list) override;
    // Saves (debounced) and posts the updated notification; the list's delegates are not told.
    void handleListUpdate() override;

    // The published notes, typed.
    std::vector<std::shared_ptr<MVNoteModel>> notes() const;

    // ---- drafts
    void createDraftNoteWithTitle(const std::string& title, const std::string& content, const Images& draftImages);
    void updateDraftNoteWithDraftId(int64_t draftId, const std::string& title, const std::string& content,
                                    const Images& draftImages);
    void deleteDraftNoteWithDraftId(int64_t draftId);
    std::shared_ptr<MVNoteModel> draftNoteWithDraftId(int64_t draftId) const;
    std::shared_ptr<MVNoteModel> noteWithNoteId(int64_t noteId) const;
    // The largest draft id plus 1; 1 without drafts.
    int64_t getDraftId() const;

    // ---- the service
    void createNoteWithDraftNote(const std::shared_ptr<MVNoteModel>& draftNote, const std::string& title,
                                 const std::string& content, const Images& localMVImages, Progress uploadImagesProgress,
                                 NoteSuccess success, MVErrorFailure failure);
    // Sent for any published id (noteId > 0), listed here or not; a draft id fails with "update note error".
    void updateNoteWithNoteId(int64_t noteId, const std::string& title, const std::string& content,
                              const Images& localMVImages, Progress uploadImagesProgress, NoteSuccess success,
                              MVErrorFailure failure);
    void deleteNoteWithNoteId(int64_t noteId, Success success, MVErrorFailure failure);

    // ---- messages into drafts: only texts and pictures; true when the message went into a draft
    bool appendDraftNoteWithMessage(const std::shared_ptr<MVChatMessage>& message);
    // A live's message joins the one-to-one draft with the live's owner.
    bool appendDraftNoteWithMessage(const std::shared_ptr<MVChatMessage>& message,
                                    const std::shared_ptr<MVUserModel>& user);
    bool appendDraftNoteWithMessage(const std::shared_ptr<MVChatMessage>& message, const std::string& title,
                                    int64_t chatId, int64_t chatType);

protected:
    void accountDataDidReload() override { handleListUpdate(); }

private:
    // Publishing and changing share the upload and the post.
    // The manager is given only while the reply still belongs to the account signed in.
    using Applied =
        std::function<void(const std::shared_ptr<MVNoteModel>& note, const std::shared_ptr<MVMyNoteManager>& self)>;
    void sendNote(const std::string& suffix, nlohmann::json parameters, const Images& images, Progress progress,
                  Applied applied, MVErrorFailure failure);
    void changePublishNoteCount(int64_t delta);
};

// Any user's published notes, paged; keeps no file.
class MVNoteListModel : public QBModelOf<MVNoteListModel, QBListModel, "MVNoteListModel"> {
public:
    int64_t userId = 0;

    static std::shared_ptr<MVNoteListModel> initWithUserId(int64_t userId);

    std::shared_ptr<QBRequestHandle> postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                        FailureBlock failureBlock) override;
    const QBModelClass* itemClass() const override { return &MVNoteModel::modelClass(); }
    std::vector<std::shared_ptr<QBModel>> dealEntity(const std::optional<nlohmann::json>& entity,
                                                     const std::optional<nlohmann::json>& extend,
                                                     std::vector<std::shared_ptr<QBModel>> list) override;
};
