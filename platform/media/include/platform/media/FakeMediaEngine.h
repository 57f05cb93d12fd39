#pragma once

#include "platform/RunLoop.h"
#include "platform/media/MediaEngine.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A media engine for tests of what drives the player: nothing is decoded, each item does what the test scripts,
// and its position runs with the main run loop's clock while it plays, is ready and its buffer is not empty.
// Reaching the scripted length ends the item. Main run loop only.
class FakeMediaEngine : public MediaEngine {
public:
    class Item;

    // How every new item behaves unless the test says otherwise: ready on the loop's next turn with this
    // length (none: the item waits for the test).
    void setAutoReady(std::optional<double> durationSeconds) { autoReady_ = durationSeconds; }

    std::unique_ptr<MediaPlayback> makePlayback(const MediaURL& url) override;

    // The items made, oldest first; an item stays here after its player let it go (then scripting does nothing).
    const std::vector<std::shared_ptr<Item>>& items() const { return items_; }
    std::shared_ptr<Item> lastItem() const { return items_.empty() ? nullptr : items_.back(); }

    // The scriptable state of one item.
    class Item : public std::enable_shared_from_this<Item> {
    public:
        const MediaURL& url() const { return url_; }
        bool isAlive() const { return listener_ != nullptr; }
        bool isStarted() const { return started_; }
        double rate() const { return rate_; }
        double position() const;
        bool isReady() const { return ready_; }
        // Every seek asked for, in seconds.
        const std::vector<double>& seeks() const { return seeks_; }

        void becomeReady(double durationSeconds);
        void fail(const std::string& description);
        void becomeUnknown();
        // Empty stops the clock of the item until it is filled again.
        void setBuffer(bool empty, bool likelyToKeepUp);
        void setLikelyToKeepUp(bool likely);
        void setLoadedRange(MediaTimeRange range);
        void stall();
        // Jumps to the end and tells the item.
        void playToEnd();
        // Seeks complete on the loop's next turn unless held; held ones complete at release.
        void holdSeeks(bool hold);

    private:
        friend class FakeMediaEngine;
        class Playback;
        bool running() const;
        void settle(); // takes the elapsed time into the position
        void scheduleEnd();
        void completeSeek(uint64_t serial);

        MediaURL url_;
        MediaPlaybackListener* listener_ = nullptr;
        bool started_ = false;
        bool ready_ = false;
        double duration_ = 0;
        double rate_ = 0;
        double position_ = 0;
        double since_ = 0; // loop time the position was last settled
        bool bufferEmpty_ = false;
        bool likelyToKeepUp_ = true;
        bool holdSeeks_ = false;
        std::vector<double> seeks_;
        struct Seek {
            uint64_t serial;
            double seconds;
            std::function<void(bool)> completion;
        };
        std::vector<Seek> pendingSeeks_;
        uint64_t nextSeek_ = 1;
        TimerRef endTimer_;
    };

private:
    std::optional<double> autoReady_;
    std::vector<std::shared_ptr<Item>> items_;
};

} // namespace platform
