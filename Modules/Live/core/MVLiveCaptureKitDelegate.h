#pragma once

#include "platform/Responds.h"
#include "platform/live/LiveTypes.h"

#include <memory>
#include <string_view>

class MVLiveCaptureKitProtocol;

// What the anchor hears of its capture adapter, on the main thread. The start and bad-network events are sent only
// to a delegate that answers to them (respondsToSelector); errors always.
class MVLiveCaptureKitDelegate : public platform::Responder {
public:
    static constexpr std::string_view kLiveCaptureKitDidStartSelector = "liveCaptureKitDidStart:";
    static constexpr std::string_view kLiveCaptureKitBadNetworkingSelector = "liveCaptureKitBadNetworking:";

    // Publishing has started.
    virtual void liveCaptureKitDidStart(const std::shared_ptr<MVLiveCaptureKitProtocol>& kit) = 0;
    // liveCaptureKit:didOccurError: a start failed, or the engine failed while publishing (the adapter has stopped
    // first). The error may be empty.
    virtual void liveCaptureKit(const std::shared_ptr<MVLiveCaptureKitProtocol>& kit,
                                const platform::live::LiveErrorRef& error) = 0;
    // The network is too slow for the stream; as often as the engine says so.
    virtual void liveCaptureKitBadNetworking(const std::shared_ptr<MVLiveCaptureKitProtocol>& kit) = 0;
};
