#pragma once

#include "Interface/ImageView/MVImageView.h"

#include "ui/Button.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// A video's still picture with a play button over it: the poster loaded from its address, or else the first
// frame of the local video file. The play button opens the playback screen for the video.
class MVVideoPosterView : public MVImageView {
public:
    using PosterLoadedBlock = std::function<void(const ui::ImageRef& poster)>;
    using PlayBlock = std::function<void(const std::string& videoUrl)>;

    static constexpr const char* kPlaybackScreen = "MVLivePlayBackViewController";
    static constexpr const char* kPlaybackVideoUrlKey = "video_url";
    // 17 / 30 as the single-precision number it was written in.
    static constexpr double kAspect = static_cast<double>(17.0F / 30.0F);
    static constexpr double kPortraitWidth = 187;
    static constexpr double kPortraitHeight = 330;

    MVVideoPosterView();
    explicit MVVideoPosterView(const ui::Rect& frame);

    // The video's address or local file path, and the poster's address when there is one.
    void setVideoPath(const std::string& videoPath, const std::optional<std::string>& posterUrl);
    const std::string& videoUrl() const { return videoUrl_; }

    // The frame (at the origin) the poster wants for its current picture.
    ui::Rect preferredLocationWithMaxWidth(double maxWidth) const;
    static ui::Rect preferredLocationMaxWidth(double maxWidth, const ui::ImageRef& image);
    static double preferredHeightWithImage(const ui::ImageRef& image);
    static double preferedNaturalHeightWithWidth(double width);

    void onPlay();
    void layoutSubviews() override;

    const std::shared_ptr<ui::Button>& playButton() const { return playButton_; }
    const PosterLoadedBlock& videoPosterLoadedBlock() const { return videoPosterLoadedBlock_; }
    void setVideoPosterLoadedBlock(PosterLoadedBlock block) { videoPosterLoadedBlock_ = std::move(block); }
    const PlayBlock& videoPlayBlock() const { return videoPlayBlock_; }
    void setVideoPlayBlock(PlayBlock block) { videoPlayBlock_ = std::move(block); }

private:
    void buildUI();

    std::shared_ptr<ui::Button> playButton_;
    std::string videoUrl_;
    PosterLoadedBlock videoPosterLoadedBlock_;
    PlayBlock videoPlayBlock_;
};
