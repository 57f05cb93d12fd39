/*
 * Declares a row for one purchase and the delegate that acts on its taps. The host creates the row
 * with cell(), sets a delegate and passes in a purchase, which the row keeps so that a tap can
 * report what it belongs to. The delegate is held weakly, so the host must keep it alive itself.
 */
#pragma once

#include "Course/MVCourseDealInfoModel.h"
#include "CourseUI/MVCourseStyle.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/ImageView/MVAvatarImageView.h"
#include "Interface/Skin/MVPalette.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"

#include <memory>

// Declared ahead because the delegate's methods take the row by reference before its class is
// defined.
class MVCourseDealCell;

// Receives the row's taps. Both methods must be implemented, and both may be handed a null pointer
// as their second argument.
class MVCourseDealCellDelegate {
public:
    virtual ~MVCourseDealCellDelegate() = default;
    // The purchase's teacher; none when the purchase has none yet.
    virtual void avatarClickedAtCell(MVCourseDealCell& cell, const std::shared_ptr<MVUserModel>& user) = 0;
    // Gets the whole purchase, not just the teacher. In normal use it comes from a running
    // purchase, as the button is hidden for the others.
    virtual void callButtonClickedAtCell(MVCourseDealCell& cell,
                                         const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo) = 0;
};

// One purchase of class time: the teacher's avatar, an "官方" flag before an official course's title, the minutes
// left and bought, the expiry, and either the call button (running) or the end state (over). The host decides
// what the avatar and the call button do. Made with cell().
class MVCourseDealCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVCourseDealCell";
    // The padding and the gap are passed on with the flag's constraints for each purchase; the
    // corner radius is applied once at loading.
    static constexpr double kFlagPadding = 8;
    static constexpr double kFlagGap = 10;
    static constexpr double kFlagCorner = 4;
    // The running colours also serve as the labels' first colours when the row is built, before
    // any purchase is set. Over purchases use one shared colour for both minute texts.
    static constexpr ui::Color kRunningTitleColor = MVCourseStyle::kRunningDealTitle;
    static constexpr ui::Color kRunningLeftColor = MVCourseStyle::kRunningDealLeft;
    static constexpr ui::Color kRunningTotalColor = MVCourseStyle::kRunningDealTotal;
    static constexpr ui::Color kOverTitleColor = MVCourseStyle::kOverDealTitle;
    static constexpr ui::Color kOverTimeColor = MVCourseStyle::kOverDealTime;

    static std::shared_ptr<MVCourseDealCell> cell();
    // 88, 103 on a pad.
    static double cellHeight();

    MVCourseDealCell();
    void awakeFromNib() override;

    // May be called again for a reused row. The row shares the purchase and does not watch it, so
    // a changed purchase has to be set again to show.
    void setCellWithCourseDealInfo(const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo);
    void avatarImageViewClicked();
    void onCall();

    std::shared_ptr<MVCourseDealCellDelegate> delegate() const { return delegate_.lock(); }
    // Does not extend the delegate's life. Once the delegate is destroyed, delegate() returns null
    // and taps have no effect.
    void setDelegate(const std::shared_ptr<MVCourseDealCellDelegate>& delegate) { delegate_ = delegate; }
    const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo() const { return courseDealInfo_; }

    const std::shared_ptr<MVAvatarImageView>& avatarImageView() const { return avatarImageView_; }
    const std::shared_ptr<ui::Label>& courseNameLabel() const { return courseNameLabel_; }
    // Holds the minutes left, not a price.
    const std::shared_ptr<ui::Label>& priceLabel() const { return priceLabel_; }
    const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<ui::Label>& validityLabel() const { return validityLabel_; }
    const std::shared_ptr<ui::Label>& tipLabel() const { return tipLabel_; }
    const std::shared_ptr<ui::Button>& bnCall() const { return bnCall_; }
    const std::shared_ptr<ui::View>& officialFlagView() const { return officialFlagView_; }
    const std::shared_ptr<ui::Label>& officialFlagLabel() const { return officialFlagLabel_; }
    const ui::LayoutConstraintRef& officialFlagViewWidthCt() const { return officialFlagViewWidthCt_; }
    const ui::LayoutConstraintRef& courseNameLabelLeadingCt() const { return courseNameLabelLeadingCt_; }

private:
    // One-time setup after the outlets are connected; what depends on the purchase belongs in
    // setCellWithCourseDealInfo.
    void buildUI();

    std::shared_ptr<MVAvatarImageView> avatarImageView_;
    std::shared_ptr<ui::Label> courseNameLabel_;
    std::shared_ptr<ui::Label> priceLabel_;
    std::shared_ptr<ui::Label> timeLabel_;
    std::shared_ptr<ui::Label> validityLabel_;
    std::shared_ptr<ui::Label> tipLabel_;
    std::shared_ptr<ui::Button> bnCall_;
    std::shared_ptr<ui::View> officialFlagView_;
    std::shared_ptr<ui::Label> officialFlagLabel_;
    // These two change together: a hidden flag needs both its width and the title's gap at 0, or
    // the title would not line up with the text below.
    ui::LayoutConstraintRef officialFlagViewWidthCt_;
    ui::LayoutConstraintRef courseNameLabelLeadingCt_;
    // Null until a purchase is set, and null again after a call with null.
    std::shared_ptr<MVCourseDealInfoModel> courseDealInfo_;
    std::weak_ptr<MVCourseDealCellDelegate> delegate_;
};
