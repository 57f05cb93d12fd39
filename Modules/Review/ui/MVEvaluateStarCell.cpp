/*
 * Builds a rating row from a name label and five star buttons and keeps the stars in step with a
 * score. rowsForNames makes one cell per name and hands it the whole list, from which
 * setCellWithNames works out the name width, the left edge of the group and the selected stars.
 * Those numbers are only stored there; layoutSubviews turns them into frames, so a fill ends by
 * asking for layout. A touch goes through onStar, which updates the stars and then reports the
 * score to the weakly held delegate.
 */
#include "ReviewUI/MVEvaluateStarCell.h"

#include "ReviewUI/MVReviewStyle.h"

#include "Interface/Skin/QBSkin.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/Font.h"
#include "ui/Screen.h"

#include <algorithm>
#include <cmath>

MVEvaluateStarCell::MVEvaluateStarCell() {
    setContentViewNormalColor(ui::Color::whiteColor());
    setContentViewHighlightedColor(ui::Color::whiteColor());
    setEnableHighlighted(false);
    setSeparatorsHidden(true);
    setCellHeight(cellHeight());
    nameLabel_ = ui::View::create<ui::Label>();
    nameLabel_->setFont(ui::Font::systemFontOfSize(kNameFontSize));
    nameLabel_->setTextColor(MVReviewStyle::kCategoryName);
    contentView()->addSubview(nameLabel_);
    auto* skin = QBSkin::sharedManager().get();
    for (size_t i = 0; i < starButtons_.size(); ++i) {
        auto star = ui::Button::buttonWithType(ui::ButtonType::Custom);
        // The tag is the star's number counted from 1, and onStar reads it back to work out the
        // score.
        star->setTag(static_cast<long>(i + 1));
        star->setImage(skin->imageForKey("button_star"), ui::ControlStateNormal);
        star->setImage(skin->imageForKey("button_star_hl"), ui::ControlStateSelected);
        star->setAdjustsImageWhenHighlighted(false);
        contentView()->addSubview(star);
        starButtons_[i] = star;
    }
}

std::vector<std::shared_ptr<MVEvaluateStarCell>>
MVEvaluateStarCell::rowsForNames(const std::vector<std::string>& names, const std::vector<uint64_t>& scores,
                                 const std::shared_ptr<MVEvaluateStarCellDelegate>& delegate, double width) {
    MV_CHECK_MAIN_LOOP();
    std::vector<std::shared_ptr<MVEvaluateStarCell>> rows;
    for (size_t i = 0; i < names.size(); ++i) {
        auto cell = ui::View::create<MVEvaluateStarCell>();
        cell->setFrame({0, 0, width, cellHeight()});
        cell->layoutIfNeeded();
        // A name without a matching score gets 0, so its row starts with no star selected.
        cell->setCellWithNames(names, i, i < scores.size() ? scores[i] : 0, delegate);
        rows.push_back(std::move(cell));
    }
    return rows;
}

void MVEvaluateStarCell::setCellWithNames(const std::vector<std::string>& names, size_t index, uint64_t score,
                                          const std::shared_ptr<MVEvaluateStarCellDelegate>& delegate) {
    MV_CHECK_MAIN_LOOP();
    index_ = index;
    delegate_ = delegate;
    // Every row measures every name, so all rows give their names the same width.
    auto measure = ui::View::create<ui::Label>();
    // The measuring label must have the font of the visible one, or the widths would not fit the
    // names shown.
    measure->setFont(nameLabel_->font());
    nameWidth_ = 0;
    for (const auto& name : names) {
        measure->setText(name);
        nameWidth_ = std::max(nameWidth_, std::ceil(measure->sizeThatFits({0, 0}).width));
    }
    // The name column, the gap and the star strip are centred on the screen as one group. On a
    // screen 375 wide with a widest name of 56, the group is 56 + 18 + 175 = 249 wide and starts
    // at 63.
    nameLeft_ = (ui::Screen::main().size().width - (nameWidth_ + kNameGap + kStarStripWidth)) / 2;
    // An index beyond the names leaves the label empty instead of reading past the list.
    nameLabel_->setText(index < names.size() ? names[index] : std::string());
    // Star i + 1 needs a score of at least 2 × (i + 1), so an odd score rounds down: 7 selects
    // three stars, as the fourth needs 8.
    for (size_t i = 0; i < starButtons_.size(); ++i)
        starButtons_[i]->setSelected(2 * (i + 1) <= score);
    // Star buttons act on touch-down; a row filled again keeps its one action per star.
    if (actionsAdded_) {
        setNeedsLayout();
        return;
    }
    actionsAdded_ = true;
    // The cell owns the buttons and they hold the actions, so a strong reference here would keep
    // the cell alive for good.
    auto weak = weakFrom(this);
    for (const auto& star : starButtons_) {
        star->addAction(platform::weakCall(weak,
                                           [](MVEvaluateStarCell& self, ui::Control& control, const ui::Event*) {
                                               if (auto* button = dynamic_cast<ui::Button*>(&control))
                                                   self.onStar(*button);
                                           }),
                        ui::ControlEventTouchDown);
    }
    setNeedsLayout();
}

// Takes a number of stars, not a score; the stars above it are deselected, so a lower choice
// replaces a higher one.
void MVEvaluateStarCell::selectStarsUpTo(long number) {
    for (size_t i = 0; i < starButtons_.size(); ++i)
        starButtons_[i]->setSelected(static_cast<long>(i + 1) <= number);
}

void MVEvaluateStarCell::onStar(ui::Button& star) {
    MV_CHECK_MAIN_LOOP();
    const long number = star.tag();
    // A tag outside 1 to 5 changes nothing and is not reported, which keeps the reported score
    // between 2 and 10.
    if (number < 1 || number > static_cast<long>(starButtons_.size()))
        return;
    // The stars change before the delegate is called, so it finds the row already showing the new
    // choice.
    selectStarsUpTo(number);
    if (auto delegate = delegate_.lock())
        delegate->starWithEvaluateStarCell(*this, static_cast<uint64_t>(2 * number));
}

void MVEvaluateStarCell::layoutSubviews() {
    MV_CHECK_MAIN_LOOP();
    MVTableViewCell::layoutSubviews();
    const double height = contentView()->bounds().height();
    nameLabel_->setFrame({nameLeft_, 0, nameWidth_, height});
    // The strip is split evenly, 175 / 5 = 35 per star, with no gaps between the touch areas.
    const double starWidth = kStarStripWidth / static_cast<double>(starButtons_.size());
    const double left = nameLeft_ + nameWidth_ + kNameGap;
    for (size_t i = 0; i < starButtons_.size(); ++i)
        starButtons_[i]->setFrame({left + static_cast<double>(i) * starWidth, 0, starWidth, height});
}
