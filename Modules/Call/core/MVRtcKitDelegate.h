#pragma once

#include "platform/Responds.h"

#include <cstdint>
#include <string_view>

// What a call hears of the real-time engine, on the main run loop. Every operation is optional: a delegate that
// leaves one out answers false for its selector in respondsToSelector and is then not called.
class MVRtcKitDelegate : public platform::Responder {
public:
    static constexpr std::string_view kUserDidRejoinRoomSelector = "userDidRejoinRoomWithUserId:";
    static constexpr std::string_view kUserDidJoinRoomSelector = "userDidJoinRoomWithUserId:";
    static constexpr std::string_view kSdkErrorSelector = "sdkErrorWithCode:";
    static constexpr std::string_view kSdkConnectionLostSelector = "sdkConnectionLostWithCode:";
    static constexpr std::string_view kAudioMediaQualitySelector = "audioMediaQuality:";

    // This side is back in the room after the connection was lost for a while.
    virtual void userDidRejoinRoomWithUserId(int64_t /*userId*/) {}
    // This side (with the user id the engine gave it) or the peer is in the room.
    virtual void userDidJoinRoomWithUserId(int64_t /*userId*/) {}
    // An error the call cannot go on with, or -2033 when the connection stayed lost.
    virtual void sdkErrorWithCode(int /*code*/) {}
    // The connection is lost; the engine keeps trying for a while.
    virtual void sdkConnectionLostWithCode(int /*code*/) {}
    virtual void audioMediaQuality(int /*quality*/) {}
};
