#pragma once

#include "People/MVUserModel.h"

#include "Chat/MVChatMessage.h"

#include "Base/QBModel.h"

#include <cstdint>
#include <memory>
#include <string>

// One comment notice of the chat sync: somebody commented on an audio post, a note, a program or a live of the
// signed-in user.
class MVReviewMessageModel : public QBModelOf<MVReviewMessageModel, QBModel, "MVReviewMessageModel"> {
public:
    // Review types: what kind of object was commented on.
    static constexpr int64_t kTypeNone = -1;
    static constexpr int64_t kTypePodcast = 1;
    static constexpr int64_t kTypeNote = 2;
    static constexpr int64_t kTypeProgram = 3;
    static constexpr int64_t kTypeLive = 4;

    int64_t reviewId = 0;
    // The commented object, whatever its kind.
    int64_t podcastId = 0;
    // Seconds since 1970.
    int64_t createdTime = 0;
    std::string text;
    std::shared_ptr<MVUserModel> user;
    int64_t type = kTypeNone;

    static void describeProperties(QBPropertyTable<MVReviewMessageModel>& table);
    void setDefaultValues() override;

    static std::shared_ptr<MVReviewMessageModel> initWithChatMessage(const MVChatMessage& message);
    // The review type of a notice's message type; kTypeNone for anything that is not a comment notice.
    static int64_t fromChatMessageType(int64_t messageType);

    // All six fields, the commenter field by field.
    bool isEqual(const QBModel& other) const override;
    size_t hash() const override;
};
