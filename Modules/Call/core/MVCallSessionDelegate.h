#pragma once

#include <cstdint>
#include <optional>
#include <string>

class MVCallSession;

// What the call screen hears of its call, on the main run loop. Each operation does nothing unless overridden.
class MVCallSessionDelegate {
public:
    virtual ~MVCallSessionDelegate() = default;

    // The answer came (caller) or was given (callee): both sides now join the engine's room.
    virtual void callSessionDidConnectingWithSession(MVCallSession& /*session*/) {}
    // Both sides are in the room, or this side is back after a lost connection.
    virtual void callSessionDidConnectedWithSession(MVCallSession& /*session*/) {}
    // The connection was lost while talking; the engine is trying to get it back.
    virtual void callSessionReConnectingWithSession(MVCallSession& /*session*/) {}
    // On every entry into talking and every half second in it, with the seconds talked.
    virtual void callSessionTimeChangeWithSession(MVCallSession& /*session*/, int64_t /*elapse*/) {}
    virtual void callSessionPeerVideoSwitchWithSession(MVCallSession& /*session*/, bool /*isPeerEnableVideo*/) {}
    virtual void callSessionAudioMediaQualityWithSession(MVCallSession& /*session*/, int /*quality*/) {}
    // The whiteboard picture's address, or none when it was taken away.
    virtual void callSessionDidSetWhiteBoard(const std::optional<std::string>& /*imageUrl*/) {}
};
