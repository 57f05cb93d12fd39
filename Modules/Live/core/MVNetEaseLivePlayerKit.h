#pragma once

#include "Live/MVLivePlayerKitProtocol.h"

#include <memory>

// The player adapter of one room; the one player of the process belongs to MVNetEaseLivePlayerSingleton, which
// tells the events to the delegate of the adapter that last asked to watch. Main thread only.
class MVNetEaseLivePlayerKit final : public MVLivePlayerKitProtocol,
                                     public std::enable_shared_from_this<MVNetEaseLivePlayerKit> {
public:
    static constexpr int64_t kSDKType = 1;

    static std::shared_ptr<MVNetEaseLivePlayerKit> init() { return std::make_shared<MVNetEaseLivePlayerKit>(); }

    int64_t SDKType() const override { return kSDKType; }
    // The player engine's name and version.
    std::string SDKVer() const override;
    void watchLiveWithChannel(const std::shared_ptr<MVLiveChannelModel>& channel) override;
    void unWatchLive() override;

    std::shared_ptr<MVLivePlayerKitDelegate> delegate() const override { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<MVLivePlayerKitDelegate> delegate) override { delegate_ = std::move(delegate); }
    std::shared_ptr<ui::View> anchorVideoView() const override { return anchorVideoView_.lock(); }
    void setAnchorVideoView(std::weak_ptr<ui::View> view) override { anchorVideoView_ = std::move(view); }

private:
    std::weak_ptr<MVLivePlayerKitDelegate> delegate_;
    std::weak_ptr<ui::View> anchorVideoView_;
};
