#pragma once

#include "Discovery/MVHomeTabSource.h"

#include <memory>

// The home tabs' source with the call manager's part: the call status, the running call's screen and the
// evaluation call. Everything else goes to the source installed before it. Main run loop only.
class MVCallHomeTabSource : public MVForwardingHomeTabSource {
public:
    explicit MVCallHomeTabSource(std::shared_ptr<MVHomeTabSource> inner);

    // Wraps the installed source once (installCallHomeTabSource).
    static void install();

    // The call part.
    int64_t callStatus() override;
    void showCallPage() override;
    // Without a finish: the tabs follow the call through the status notification.
    void startEvaluationCall(const std::shared_ptr<MVTeacherModel>& teacher, double dealPrice) override;
};
