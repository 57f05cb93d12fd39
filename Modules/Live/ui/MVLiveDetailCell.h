/*
 * Declares two table rows that describe one live, and the interface through which the first of
 * them reports taps. The detail page creates one of each, keeps them for its own lifetime and
 * refills them through setCellWithLive on every reload, so filling a cell has to work repeatedly
 * on the same object. Taps travel the other way: the detail cell calls its delegate, and the page
 * answers by reloading its rows or logging an event.
 */
#pragma once

#include "Live/MVLiveModel.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/ImageView/MVAvatarImageView.h"

#include "ui/Button.h"
#include "ui/Label.h"

#include <memory>
#include <vector>

class MVLiveDetailCell;

// Each call passes the cell that was tapped, so one delegate can serve several cells. The methods
// are pure virtual, so an implementer must define all three, even where it has nothing to do.
class MVLiveDetailCellDelegate {
public:
    virtual ~MVLiveDetailCellDelegate() = default;
    virtual void showAllClickedAtCell(MVLiveDetailCell& cell) = 0;
    virtual void noticeClickedAtCell(MVLiveDetailCell& cell) = 0;
    virtual void unNoticeClickedAtCell(MVLiveDetailCell& cell) = 0;
};

// The live's length, price and description, folded past five lines, with the start-reminder switch.
class MVLiveDetailCell : public QBTableViewCell {
public:
    static constexpr int kFoldedLines = 5;

    static std::shared_ptr<MVLiveDetailCell> cell();

    void buildUI();
    void setCellWithLive(const std::shared_ptr<MVLiveModel>& live);
    void refreshNoticeButtonWithIsNotice(bool isNotice);
    void refreshBriefText();
    void onShowAll();
    void onNotice();
    void layoutSubviews() override;

    // The pointer is weak because the page owns this cell and is also its delegate: a strong
    // pointer would close a cycle and neither would be freed.
    void setDelegate(const std::weak_ptr<MVLiveDetailCellDelegate>& delegate) { delegate_ = delegate; }
    const std::shared_ptr<MVLiveModel>& live() const { return live_; }
    bool isShowAll() const { return isShowAll_; }
    double briefHeight() const { return briefHeight_; }
    double briefBottom() const { return briefBottom_; }
    const std::shared_ptr<ui::Label>& timeContentLabel() const { return timeContentLabel_; }
    const std::shared_ptr<ui::Label>& priceContentLabel() const { return priceContentLabel_; }
    const std::shared_ptr<ui::Label>& briefContentLabel() const { return briefContentLabel_; }
    const std::shared_ptr<ui::Label>& showAllLabel() const { return showAllLabel_; }
    const std::shared_ptr<ui::Button>& bnShowAll() const { return bnShowAll_; }
    const std::shared_ptr<ui::Button>& bnNotice() const { return bnNotice_; }

    // Title column width of the detail and buyers rows.
    static double titleColumnWidth();

private:
    std::weak_ptr<MVLiveDetailCellDelegate> delegate_;
    std::shared_ptr<MVLiveModel> live_;
    // A new cell starts folded, so a long description first appears cut to kFoldedLines.
    bool isShowAll_ = false;
    double briefHeight_ = 0;
    double briefBottom_ = 15;
    std::shared_ptr<ui::Label> timeTitleLabel_, timeContentLabel_, priceTitleLabel_, priceContentLabel_;
    std::shared_ptr<ui::Label> briefTitleLabel_, briefContentLabel_, showAllLabel_;
    std::shared_ptr<ui::Button> bnShowAll_, bnNotice_;
};

// As many avatars of enrolled users as fit whole in one line, with the number enrolled.
class MVLiveBuyersCell : public QBTableViewCell {
public:
    static std::shared_ptr<MVLiveBuyersCell> cell();
    // Static, so the page can set the row's height without asking an instance. The page applies it
    // only while buyCount is at least 1 and otherwise gives the row height 0 and hides it.
    static double cellHeight();
    static double avatarSide();
    static double avatarStep();

    void buildUI();
    void setCellWithLive(const std::shared_ptr<MVLiveModel>& live);
    void layoutSubviews() override;

    const std::shared_ptr<ui::Label>& buyersTitleLabel() const { return buyersTitleLabel_; }
    const std::shared_ptr<ui::Label>& numLabel() const { return numLabel_; }
    const std::vector<std::shared_ptr<MVAvatarImageView>>& avatarImageViews() const { return avatarImageViews_; }
    // The reference points at the cell's own vector, so it is valid only while the cell lives.
    const std::vector<std::shared_ptr<MVAvatarImageView>>& avatarImageViewsCache() const {
        return avatarImageViewsCache_;
    }

private:
    std::shared_ptr<ui::Label> buyersTitleLabel_, numLabel_;
    std::vector<std::shared_ptr<MVUserModel>> users_;
    std::vector<std::shared_ptr<MVAvatarImageView>> avatarImageViews_;
    std::vector<std::shared_ptr<MVAvatarImageView>> avatarImageViewsCache_;
};
