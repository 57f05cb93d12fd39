#pragma once

#include "People/MVStudentModel.h"
#include "People/MVTeacherModel.h"
#include "People/MVUserModel.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "MediaUI/MVAudioButton.h"
#include "platform/NotificationCenter.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <memory>
#include <string>

class MVUserBriefCell;

class MVUserBriefCellDelegate {
public:
    virtual ~MVUserBriefCellDelegate() = default;
    // Whether this delegate takes the voice button's tap.
    virtual bool briefAudioClickedAtCell(MVUserBriefCell& cell, const std::shared_ptr<MVUserModel>& user) = 0;
};

// A person's written self-introduction, folded to five lines until the page opens it, with the voice
// introduction as a play button and, on teacher and student pages, its play count. Made with cell().
class MVUserBriefCell : public MVTableViewCell, public MVAudioButtonDelegate {
public:
    static constexpr const char* kReuseIdentifier = "MVUserBriefCell";
    static constexpr double kFontSize = 15;
    static constexpr int kFoldLines = 5;
    static constexpr double kVoiceHeight = 30;
    static constexpr double kVoiceGap = 10;
    static constexpr double kBottomGap = 20;
    static constexpr double kFoldedBottomGap = 46;
    static constexpr const char* kShowAllText = "展开全部...";

    static std::shared_ptr<MVUserBriefCell> cell();
    MVUserBriefCell();

    void setCellWithUser(const std::shared_ptr<MVUserModel>& user, bool isShowAll,
                         const std::shared_ptr<MVUserBriefCellDelegate>& delegate);
    void setCellWithTeacher(const std::shared_ptr<MVTeacherModel>& teacher, bool isShowAll,
                            const std::shared_ptr<MVUserBriefCellDelegate>& delegate);
    void setCellWithStudent(const std::shared_ptr<MVStudentModel>& student, bool isShowAll,
                            const std::shared_ptr<MVUserBriefCellDelegate>& delegate);
    // One more play of the person on show; only a teacher or a student counts plays.
    void playTimesIncrease();

    static double cellHeightWithUser(const std::shared_ptr<MVUserModel>& user, bool isShowAll);
    static bool isBriefLongWithUser(const std::shared_ptr<MVUserModel>& user);
    static bool isLongWithText(const std::string& text);
    static double briefLabelHeightWithText(const std::string& text);
    static bool hasAudioBrief(const MVUserModel& user);
    // The voice button's state for the shared player's address and state; none leaves the button as it is.
    static std::optional<int64_t> audioStateFor(const std::optional<std::string>& briefUrl,
                                                const std::optional<std::string>& playerUrl, int64_t playerState);

    void audioButtonClicked() override;
    void layoutSubviews() override;

    std::shared_ptr<MVUserBriefCellDelegate> delegate() const { return delegate_.lock(); }
    const std::shared_ptr<MVUserModel>& user() const { return user_; }
    const std::shared_ptr<MVAudioButton>& audioButton() const { return audioButton_; }
    const std::shared_ptr<ui::Label>& briefLabel() const { return briefLabel_; }
    const std::shared_ptr<ui::Label>& showAllLabel() const { return showAllLabel_; }
    const std::shared_ptr<ui::ImageView>& playFlagImageView() const { return playFlagImageView_; }
    const std::shared_ptr<ui::Label>& playTimesLabel() const { return playTimesLabel_; }
    double voiceButtonBottomGap() const { return voiceButtonBottomGap_; }
    double voiceButtonHeight() const { return voiceButtonHeight_; }
    double briefLabelBottom() const { return briefLabelBottom_; }

private:
    void prepare();
    void showPlayCount(const std::shared_ptr<MVUserModel>& user, int count);
    void refreshAudioState();

    std::weak_ptr<MVUserBriefCellDelegate> delegate_;
    std::shared_ptr<MVUserModel> user_;
    std::shared_ptr<MVAudioButton> audioButton_;
    std::shared_ptr<ui::Label> briefLabel_;
    std::shared_ptr<ui::Label> showAllLabel_;
    std::shared_ptr<ui::ImageView> playFlagImageView_;
    std::shared_ptr<ui::Label> playTimesLabel_;
    double voiceButtonBottomGap_ = 0;
    double voiceButtonHeight_ = 0;
    double briefLabelBottom_ = kBottomGap;
    platform::NotificationToken playerToken_;
};
