/*
 * Joins a table row to the shared audio player and to a progress slider that reports back to it.
 * Make the row with cell(), which also connects its views, then fill it with setCellWithProgram,
 * after which cellHeight() holds the height the table should use. The sizes ending in Ct carry the
 * choice between audio bar and poster from the fill to the layout.
 */
#pragma once

#include "Program/MVProgramModel.h"

#include "MediaUI/MVPlaySlider.h"
#include "MediaUI/MVVideoPosterView.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "platform/NotificationCenter.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <cstdint>
#include <memory>
#include <string>

// The top row of the program page: title, age and plays, then the player: an audio bar (play button, draggable
// progress, elapsed and total time) that follows the shared player, or a poster whose button opens the video or
// the web page. Every opening and every start that is not a pause counts a play. Main run loop only.
class MVProgramDetailCell : public MVTableViewCell, public MVPlaySliderDelegate {
public:
    static constexpr const char* kClassName = "MVProgramDetailCell";
    // The height of the audio bar when it is shown; a poster program sets the bar's height to 0
    // instead.
    static constexpr double kAudioBarHeight = 50;

    static std::shared_ptr<MVProgramDetailCell> cell();
    MVProgramDetailCell();
    ~MVProgramDetailCell() override;
    void awakeFromNib() override;

    // Accepts null, which shows an empty program. Reload the table afterwards, as the height may
    // have changed.
    void setCellWithProgram(const std::shared_ptr<MVProgramModel>& program);
    void onPlay();
    // Sets the button's icons and the flag only; it neither starts nor stops the player.
    void setIsPlaying(bool isPlaying);
    std::string stringWithTime(int64_t seconds) const;
    // Shared by the audio and the poster paths. The count label changes later, when the report
    // calls back.
    void increatePlayCountAndReport();

    void refreshPlayState();
    void refreshProgress();
    // Previews the elapsed time for a slider position; playback moves only in progressChanged.
    void progressChanging(double progress) override;
    void progressChanged(double progress) override;

    void layoutSubviews() override;

    bool isPlaying() const { return isPlaying_; }
    const std::shared_ptr<MVProgramModel>& program() const { return program_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<ui::ImageView>& playImageView() const { return playImageView_; }
    const std::shared_ptr<ui::Label>& playCountLabel() const { return playCountLabel_; }
    const std::shared_ptr<ui::Button>& bnPlay() const { return bnPlay_; }
    const std::shared_ptr<ui::ImageView>& loadingImageView() const { return loadingImageView_; }
    const std::shared_ptr<ui::View>& progressSliderContainer() const { return progressSliderContainer_; }
    const std::shared_ptr<ui::Label>& currentLabel() const { return currentLabel_; }
    const std::shared_ptr<ui::Label>& durationLabel() const { return durationLabel_; }
    const std::shared_ptr<ui::View>& audioPlayerContainer() const { return audioPlayerContainer_; }
    const std::shared_ptr<MVVideoPosterView>& videoPosterView() const { return videoPosterView_; }
    const std::shared_ptr<MVPlaySlider>& progressSlider() const { return progressSlider_; }
    double audioPlayerHeightCt() const { return audioPlayerHeightCt_; }
    double videoPosterViewTopCt() const { return videoPosterViewTopCt_; }
    double videoPosterViewWidthCt() const { return videoPosterViewWidthCt_; }
    double videoPosterViewHeightCt() const { return videoPosterViewHeightCt_; }
    const std::string& playImageName() const { return playImageName_; }

private:
    // Does its work once; later calls return at once.
    void buildUI();
    // The height the filled row needs at the main screen's width.
    double fittedHeight() const;
    double titleHeight(double width) const;

    bool built_ = false;
    bool isPlaying_ = false;
    // Null until the first fill; from then on an empty program stands in for null.
    std::shared_ptr<MVProgramModel> program_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> timeLabel_;
    std::shared_ptr<ui::ImageView> playImageView_;
    std::shared_ptr<ui::Label> playCountLabel_;
    std::shared_ptr<ui::Button> bnPlay_;
    std::shared_ptr<ui::ImageView> loadingImageView_;
    std::shared_ptr<ui::View> progressSliderContainer_;
    std::shared_ptr<ui::Label> currentLabel_;
    std::shared_ptr<ui::Label> durationLabel_;
    std::shared_ptr<ui::View> audioPlayerContainer_;
    std::shared_ptr<MVVideoPosterView> videoPosterView_;
    // Created in buildUI, not in the constructor, so test it before use.
    std::shared_ptr<MVPlaySlider> progressSlider_;
    // These four are rewritten by each fill and read by fittedHeight and layoutSubviews. Audio
    // gives 50, 0, 0, 0; a poster gives 0, 12, its width and its height.
    double audioPlayerHeightCt_ = kAudioBarHeight;
    double videoPosterViewTopCt_ = 12;
    double videoPosterViewWidthCt_ = 0;
    double videoPosterViewHeightCt_ = 0;
    std::string playImageName_;
    platform::NotificationToken stateToken_;
    platform::NotificationToken progressToken_;
};
