#pragma once

#include "Base/QBModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// Notice codes; each owner defines the meaning of the codes in its range.
enum MVPushMessageType : int64_t {
    MVPushMessageTypeCallIncoming = 1001,
    MVPushMessageTypeCallRefused = 1003,
    MVPushMessageTypeCallAnswered = 1004,
    MVPushMessageTypeCallPeerJoined = 1005,
    MVPushMessageTypeCallPeerVideoOn = 1006,
    MVPushMessageTypeCallPeerVideoOff = 1007,
    MVPushMessageTypeCallWhiteBoard = 1008,
    MVPushMessageTypeChatMessage = 2001,
    MVPushMessageTypeChatMessage2 = 2002,
    MVPushMessageTypeForceSignOut = 3001,
    MVPushMessageTypeFollowedByStudent = 5001,
    MVPushMessageTypeTeacherOnline = 5002,
    MVPushMessageTypeSetUserStatus = 5011,
    MVPushMessageTypePodcastPublished = 6001,
};

// The alert part of a notice.
class MVApsMessage : public QBModelOf<MVApsMessage, QBModel, "MVApsMessage"> {
public:
    int64_t badge = 0;
    std::optional<std::string> body;
    // Not read from the notice; the receiver may clear it to go silent.
    std::optional<std::string> soundName;

    static void describeProperties(QBPropertyTable<MVApsMessage>& table);
};

// One notice of the push connection (or the payload of a remote notification).
class MVPushMessage : public QBModelOf<MVPushMessage, QBModel, "MVPushMessage"> {
public:
    int64_t type = 0;
    int64_t mid = 0;
    bool showLocalNotification = false;
    // Always a dictionary; the owner of the code reads it.
    nlohmann::json data = nlohmann::json::object();
    std::shared_ptr<MVApsMessage> aps;

    static void describeProperties(QBPropertyTable<MVPushMessage>& table);
    static QBValueTransformer<std::shared_ptr<MVApsMessage>> apsJSONTransformer();
};
