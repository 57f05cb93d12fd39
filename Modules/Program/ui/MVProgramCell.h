#pragma once

#include "Program/MVProgramModel.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/ImageView/MVImageView.h"
#include "platform/NotificationCenter.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <memory>

class MVProgramCell;

// What a program row tells its host; the base does nothing.
class MVProgramCellDelegate {
public:
    virtual ~MVProgramCellDelegate() = default;
    virtual void playClickedAtProgramCell(MVProgramCell& /*cell*/) {}
};

// One program in a list: picture with its play button, title, album line, age and counts. An audio program plays
// in place through the shared player; a video or web-link program opens its screen. Public so that other lists
// (the discovery page) can show programs too. Main run loop only.
class MVProgramCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVProgramCell";
    // The list layout (with the album line); any other value is the album page's.
    static constexpr int kTypeList = 0;
    static constexpr int kTypeAlbum = 1;

    static std::shared_ptr<MVProgramCell> cell();
    MVProgramCell();
    ~MVProgramCell() override;
    void awakeFromNib() override;

    // 88 points.
    static double cellHeight();
    void setCellWithProgram(const std::shared_ptr<MVProgramModel>& program, int type);
    void onPlay();
    void setIsPlaying(bool isPlaying);
    // The shared player's news.
    void refreshPlayState();

    void layoutSubviews() override;

    bool isPlaying() const { return isPlaying_; }
    const std::shared_ptr<MVProgramModel>& program() const { return program_; }
    std::shared_ptr<MVProgramCellDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<MVProgramCellDelegate>& delegate) { delegate_ = delegate; }

    const std::shared_ptr<ui::Label>& programTitleLabel() const { return programTitleLabel_; }
    const std::shared_ptr<ui::Label>& programAlbumTitleLabel() const { return programAlbumTitleLabel_; }
    const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<ui::ImageView>& playImageView() const { return playImageView_; }
    const std::shared_ptr<ui::Label>& playCountLabel() const { return playCountLabel_; }
    const std::shared_ptr<ui::Label>& reviewCountLabel() const { return reviewCountLabel_; }
    const std::shared_ptr<MVImageView>& photoImageView() const { return photoImageView_; }
    const std::shared_ptr<ui::Button>& bnPlay() const { return bnPlay_; }
    const std::shared_ptr<ui::ImageView>& loadingImageView() const { return loadingImageView_; }
    // The title's top and the time's bottom margins: 18 in the album layout, 10 in the list layout.
    double programTitleLabelTopCt() const { return programTitleLabelTopCt_; }
    double timeLabelBottomCt() const { return timeLabelBottomCt_; }
    // The skin name of the count icon shown.
    const std::string& playImageName() const { return playImageName_; }

private:
    void buildUI();
    void report();

    bool built_ = false;
    bool isPlaying_ = false;
    std::shared_ptr<MVProgramModel> program_;
    std::weak_ptr<MVProgramCellDelegate> delegate_;
    std::shared_ptr<ui::Label> programTitleLabel_;
    std::shared_ptr<ui::Label> programAlbumTitleLabel_;
    std::shared_ptr<ui::Label> timeLabel_;
    std::shared_ptr<ui::ImageView> playImageView_;
    std::shared_ptr<ui::Label> playCountLabel_;
    std::shared_ptr<ui::ImageView> reviewImageView_;
    std::shared_ptr<ui::Label> reviewCountLabel_;
    std::shared_ptr<MVImageView> photoImageView_;
    std::shared_ptr<ui::Button> bnPlay_;
    std::shared_ptr<ui::ImageView> loadingImageView_;
    double programTitleLabelTopCt_ = 10;
    double timeLabelBottomCt_ = 10;
    std::string playImageName_;
    platform::NotificationToken stateToken_;
    platform::NotificationToken playToken_;
};
