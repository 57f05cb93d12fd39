#pragma once

#include "People/MVStudentModel.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/ImageView/MVImageView.h"
#include "ui/Control.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <array>
#include <memory>
#include <vector>

// Told after a badge's card was shown.
class MVUserBadgesCellDelegate {
public:
    virtual ~MVUserBadgesCellDelegate() = default;
    virtual void badgeClicked() {}
};

// One row of four badge slots; a tap on a badge shows its card.
class MVUserBadgesCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVUserBadgesCell";
    static constexpr int kSlots = 4;

    using Badges = std::vector<std::shared_ptr<MVUserBadgeModel>>;

    static std::shared_ptr<MVUserBadgesCell> cell();
    // Rows for the badges, four to a row.
    static long cellCountWithBadges(const Badges& badges);
    static double cellHeight() { return 80; }

    MVUserBadgesCell();
    void layoutSubviews() override;

    // The row's badges out of the whole list.
    void setCellWithBadges(const Badges& badges, long cellIndex,
                           const std::shared_ptr<MVUserBadgesCellDelegate>& delegate);
    void onClieked(ui::Control& sender);

    const Badges& currentBadges() const { return currentBadges_; }
    std::shared_ptr<MVUserBadgesCellDelegate> delegate() const { return delegate_.lock(); }
    const std::array<std::shared_ptr<ui::Control>, kSlots>& views() const { return views_; }
    const std::array<std::shared_ptr<MVImageView>, kSlots>& badgeImageViews() const { return badgeImageViews_; }
    const std::array<std::shared_ptr<ui::Label>, kSlots>& numLabels() const { return numLabels_; }
    const std::array<std::shared_ptr<ui::ImageView>, kSlots>& numImageViews() const { return numImageViews_; }

private:
    Badges currentBadges_;
    std::weak_ptr<MVUserBadgesCellDelegate> delegate_;
    std::array<std::shared_ptr<ui::Control>, kSlots> views_;
    std::array<std::shared_ptr<MVImageView>, kSlots> badgeImageViews_;
    std::array<std::shared_ptr<ui::Label>, kSlots> numLabels_;
    std::array<std::shared_ptr<ui::ImageView>, kSlots> numImageViews_;
};
