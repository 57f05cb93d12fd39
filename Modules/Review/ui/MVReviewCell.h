#pragma once

#include "Review/MVReviewModel.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/ImageView/MVAvatarImageView.h"
#include "MediaUI/MVVoiceButton.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/MenuController.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class MVReviewCell;

class MVReviewCellDelegate {
public:
    virtual ~MVReviewCellDelegate() = default;
    // The author chose "删除" on the row; there is no further confirmation.
    virtual void deleteAtReviewCell(MVReviewCell& cell) = 0;
};

// One comment of a thread: the commenter's avatar, name and time, the reply prefix and text, and the voice clip.
// A long press on one's own comment offers "删除". Main run loop only.
class MVReviewCell : public MVTableViewCell, public ui::EditActions {
public:
    static constexpr const char* kClassName = "MVReviewCell";
    static constexpr const char* kDeleteAction = "onDelete:";
    static constexpr double kHeadHeight = 65;
    static constexpr double kBottomSpace = 10;
    static constexpr double kVoiceHeight = 30;
    static constexpr double kVoiceSpace = 10;
    static constexpr double kContentLeft = 60;
    static constexpr double kContentRight = 15;
    static constexpr double kContentFontSize = 15;
    static constexpr double kAvatarSide = 40;
    static constexpr double kVoiceWidth = 90;

    MVReviewCell();

    void setCellWithReview(const std::shared_ptr<MVReviewModel>& review,
                           const std::shared_ptr<MVReviewCellDelegate>& delegete);
    static double cellHeightWithReview(const MVReviewModel& review);
    static double contentLabelHeightWithText(const std::string& text);
    // "回复%@：" with the answered person's name when there is one, then the text.
    static std::string contentTextWithReview(const MVReviewModel& review);
    static bool hasVoice(const MVReviewModel& review);

    void avatarClicked();
    // Offers the menu once per press, at its start, on the signed-in user's own comment only.
    void onLongPressed(const ui::GestureRecognizer& press);
    void onDelete();
    // Whether the signed-in user wrote the comment: a guest or nobody writes none.
    static bool isOwnReview(const MVReviewModel& review);

    bool canBecomeFirstResponder() const override { return true; }
    bool canPerformAction(std::string_view action) const override { return action == kDeleteAction; }

    const std::shared_ptr<MVReviewModel>& review() const { return review_; }
    const std::shared_ptr<MVAvatarImageView>& avatarImageView() const { return avatarImageView_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<ui::Label>& contentLabel() const { return contentLabel_; }
    const std::shared_ptr<MVVoiceButton>& bnVoice() const { return bnVoice_; }
    double contentLabelHeight() const { return contentLabelHeight_; }
    double bnVoiceHeight() const { return bnVoiceHeight_; }
    double bnVoiceTop() const { return bnVoiceTop_; }

    void layoutSubviews() override;

private:
    std::shared_ptr<MVAvatarImageView> avatarImageView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> timeLabel_;
    std::shared_ptr<ui::Label> contentLabel_;
    std::shared_ptr<MVVoiceButton> bnVoice_;
    std::shared_ptr<MVReviewModel> review_;
    std::weak_ptr<MVReviewCellDelegate> delegete_;
    double contentLabelHeight_ = 0;
    double bnVoiceHeight_ = 0;
    double bnVoiceTop_ = 0;
    bool gesturesAdded_ = false;
};

// The thread's header row: "共%@条评论" and, on hosts that enable it, the write button "写评论".
// Main run loop only.
class MVReviewHeaderTableViewCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVReviewHeaderTableViewCell";

    MVReviewHeaderTableViewCell();
    static std::shared_ptr<MVReviewHeaderTableViewCell> cell();
    static double cellHeight() { return 48; }

    // Hidden at 0.
    void setReviewCount(int64_t count);
    // The button shows exactly when a callback is set.
    void setPostReviewTappedBlock(std::function<void()> block);
    void postReviewTapped();

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Button>& postReviewButton() const { return postReviewButton_; }

    void layoutSubviews() override;

private:
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Button> postReviewButton_;
    std::function<void()> postReviewTappedBlock_;
};
