#pragma once

#include <functional>
#include <string>

// A running re-encode of one video file. Progress and the end are reported on the main run loop; the
// work itself may run on threads of its own.
class MVVideoReencoder {
public:
    enum class Status { Completed, Cancelled, Failed };
    // Fraction done, 0 to 1.
    using Progress = std::function<void(float fraction)>;
    // The error description is empty unless the status is Failed.
    using Completion = std::function<void(Status status, const std::string& errorDescription)>;

    virtual ~MVVideoReencoder() = default;

    virtual void start(Progress progress, Completion completion) = 0;
    // No completion follows a cancel made before the end.
    virtual void cancel() = 0;
};
