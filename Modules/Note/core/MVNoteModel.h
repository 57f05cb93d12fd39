#pragma once

#include "Base/Models/MVImageModel.h"
#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBModel.h"
#include "People/MVUserModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// A study note: published on the service (noteId > 0) or a draft kept only on this phone (noteId <= 0, draftId >= 1).
// Server form: "lid", "uid", "title", "text", "pictures" ([{"tiny", "origin"}]), "ut", "play", "replycn". The
// property form keeps the local fields too; "user" is never stored. Two notes are equal when both are exactly
// this class with the same noteId and draftId.
class MVNoteModel : public QBModelOf<MVNoteModel, QBModel, "MVNoteModel"> {
public:
    using NoteSuccess = std::function<void(const std::shared_ptr<MVNoteModel>& note)>;

    // The service's code for a note that no longer exists.
    static constexpr int kDeletedNoteCode = 2;
    // Only the service's own refusal says the note is gone; a transport code that happens to be 2 says nothing.
    static bool isNoteDeleted(const QBError& error) {
        return error.errorType == QBErrorTypeServer && error.errorCode == kDeletedNoteCode;
    }
    // Most pictures one note holds.
    static constexpr size_t kMaxImages = 9;

    int64_t noteId = 0;
    int64_t userId = 0;
    std::string title;
    std::string content;
    std::vector<std::shared_ptr<MVImageModel>> mvImages;
    int64_t updateTime = 0;
    int64_t watchCount = 0;
    int64_t reviewCount = 0;
    int64_t draftId = 0;
    // The conversation a draft collects: the peer's id (chat type 1) or the group's dialog id (chat type 2).
    int64_t chatId = 0;
    int64_t chatType = 0;
    // The author as the reply that carried the note described them; not stored.
    std::shared_ptr<MVUserModel> user;

    static void describeProperties(QBPropertyTable<MVNoteModel>& table);
    void mergeValuesFromPropertyJSONDictionary(const nlohmann::json& dictionary) override;

    bool isDraft() const { return noteId <= 0; }

    bool isEqual(const QBModel& other) const override;
    size_t hash() const override;

    // A note in server form with its author looked up in a reply's "ext"."users"; nothing when it is no object.
    static std::shared_ptr<MVNoteModel> noteFromServer(const nlohmann::json& info, const nlohmann::json& users);
    // The "pictures" array the add and change requests send.
    static nlohmann::json picturesJSON(const std::vector<std::shared_ptr<MVImageModel>>& images);

    // "ugc/note/detail": a reply without a note fails with an error of no code; isNoteDeleted tells a note gone.
    static void getNoteWithNoteId(int64_t noteId, NoteSuccess success, MVErrorFailure failure);

    // ---- a note card (message type 14) in a chat
    int64_t chatMessageType() const;
    nlohmann::json chatContent() const;

    // ---- shared outside, always as a link
    std::string shareUrlWithBaseUrl(const std::string& baseUrl) const;
    std::string shareTitle() const;
    std::string shareDescription() const { return title; }
    std::optional<std::string> shareThumbnailUrl() const;

private:
    // The author's own name (never the viewer's remark); empty without an author.
    std::string authorName() const;
};
