#pragma once

#include "ui/Image.h"

#include <optional>
#include <string>

namespace platform {

// What the lock screen shows of the sound that plays.
struct NowPlayingInfo {
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> albumTitle;
    ui::ImageRef artwork; // none leaves the artwork out
    double playbackRate = 0;
    double elapsedPlaybackTime = 0; // seconds
    double playbackDuration = 0;    // seconds

    bool operator==(const NowPlayingInfo&) const = default;
};

// The platform's now-playing store. Main run loop only.
class NowPlayingInfoCenter {
public:
    static NowPlayingInfoCenter& shared();

    const std::optional<NowPlayingInfo>& nowPlayingInfo() const { return info_; }
    void setNowPlayingInfo(std::optional<NowPlayingInfo> info);
    // How often it was published (tests).
    int publishCount() const { return publishCount_; }

private:
    std::optional<NowPlayingInfo> info_;
    int publishCount_ = 0;
};

} // namespace platform
