/*
 * Turns a chat message into a comment notice, and defines how notices are saved and compared. The
 * message type decides the review type, and the message's JSON content supplies the ids and the
 * text. Equality covers every saved field, which lets the stores recognise a notice that arrives
 * twice.
 */
#include "Review/MVReviewMessageModel.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "platform/Json.h"

#include <functional>

void MVReviewMessageModel::describeProperties(QBPropertyTable<MVReviewMessageModel>& table) {
    using M = MVReviewMessageModel;
    // The stored key "creatTime" is what saved files contain; with another spelling their notices
    // would lose their time.
    table.property("reviewId", &M::reviewId)
        .property("podcastId", &M::podcastId)
        .property("createdTime", &M::createdTime, {.stored = "creatTime"})
        .property("text", &M::text)
        .property("user", &M::user)
        .property("type", &M::type, {.defaultValue = kTypeNone});
}

void MVReviewMessageModel::setDefaultValues() {
    QBModel::setDefaultValues();
    // A notice read back without a commenter still has one to show.
    if (!user)
        user = MVUserModel::create();
}

std::shared_ptr<MVReviewMessageModel> MVReviewMessageModel::initWithChatMessage(const MVChatMessage& message) {
    auto notice = create();
    const auto content = platform::parseJson(message.content.value_or(""));
    // Content that is no JSON object leaves both ids at 0 and the text empty, but the notice still
    // gets its person, time and type. {"cid": 7, "lid": 3, "content": "hi"} gives reviewId 7,
    // podcastId 3 and text "hi".
    if (!content.is_discarded() && content.is_object()) {
        notice->reviewId = int64ValueForKey(content, "cid");
        notice->podcastId = int64ValueForKey(content, "lid");
        notice->text = stringValueForKey(content, "content").value_or("");
    }
    notice->user = message.peerUser ? message.peerUser : MVUserModel::create();
    notice->createdTime = message.createTime;
    notice->type = fromChatMessageType(message.messageType);
    return notice;
}

int64_t MVReviewMessageModel::fromChatMessageType(int64_t messageType) {
    switch (messageType) {
    case 10002:
        return kTypePodcast;
    case 10003:
        return kTypeNote;
    case 10005:
        return kTypeProgram;
    case 10006:
        return kTypeLive;
    default:
        return kTypeNone;
    }
}

bool MVReviewMessageModel::isEqual(const QBModel& other) const {
    if (this == &other)
        return true;
    // The class check must come before the cast below, which does no check of its own.
    if (&other.objectClass() != &objectClass())
        return false;
    const auto& that = static_cast<const MVReviewMessageModel&>(other);
    if (reviewId != that.reviewId || podcastId != that.podcastId || createdTime != that.createdTime ||
        text != that.text || type != that.type)
        return false;
    // The person's own equality is by id alone; a notice compares what it shows.
    const auto mine = user ? user->propertyJSONDictionary() : std::nullopt;
    const auto theirs = that.user ? that.user->propertyJSONDictionary() : std::nullopt;
    // Two notices without a commenter are equal here; one with and one without are not.
    return mine == theirs;
}

// The commenter is left out, which is allowed: equal notices still hash alike, and those differing
// only in the person merely collide. The shifts keep equal ids from cancelling out: where integers
// hash to themselves, 5 and 5 give 5 ^ 10 = 15 instead of 0.
size_t MVReviewMessageModel::hash() const {
    return std::hash<int64_t>()(reviewId) ^ (std::hash<int64_t>()(podcastId) << 1) ^
           (std::hash<int64_t>()(createdTime) << 2) ^ std::hash<std::string>()(text) ^
           (std::hash<int64_t>()(type) << 3);
}
