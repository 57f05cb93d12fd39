#pragma once

#include <cstdint>
#include <memory>

class MVCallSession;

// What the call manager hears of the session it holds, on the main run loop.
class MVCallSessionForManagerDelegate {
public:
    virtual ~MVCallSessionForManagerDelegate() = default;

    // Every real change of the session's status, the last one to idle included.
    virtual void session(MVCallSession& session, int64_t statusOld, int64_t statusNew) = 0;
    // The session has ended and closed; the manager lets it go if it is still its own.
    virtual void callSessionDidClosedWithSession(const std::shared_ptr<MVCallSession>& session) = 0;
};
