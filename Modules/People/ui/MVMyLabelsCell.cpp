/*
 * Fills a table row with a tag view and lays a small delete button over the corner of each tag.
 * setCellWithLabels() stores the lists, lets the tag view lay itself out, then walks its buttons
 * by position to place the delete buttons and pick the colours. A tap on a tag and a tap on its
 * delete button both end in report(), so the delegate receives the same call for either.
 */
#include "PeopleUI/MVMyLabelsCell.h"

#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/QBSkin.h"
#include "platform/SharedFrom.h"
#include "ui/Screen.h"

#include <algorithm>

namespace {

// Both the height calculation and the tag layout use this width; if they differed, tags could wrap
// into more lines than the row has room for.
double labelsScreenWidth() {
    return ui::Screen::main().bounds().size.width;
}

// A null on either side is no match, so a null entry in the disabled list greys nothing.
bool sameLabel(const std::shared_ptr<MVUserLabelModel>& a, const std::shared_ptr<MVUserLabelModel>& b) {
    return a && b && a->isEqual(*b);
}

} // namespace

std::shared_ptr<MVMyLabelsCell> MVMyLabelsCell::cell() {
    auto cell = ui::View::create<MVMyLabelsCell>();
    // buildUI() hands out a shared pointer to the cell as delegate, which does not exist yet while
    // the constructor runs; hence the separate step after create().
    cell->buildUI();
    return cell;
}

MVMyLabelsCell::MVMyLabelsCell() : MVTableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier) {
    labelView_ = ui::View::create<MVUserLabelsView>();
    contentView()->addSubview(labelView_);
}

void MVMyLabelsCell::buildUI() {
    setContentViewNormalColor(ui::Color::clearColor());
    setContentViewHighlightedColor(ui::Color::clearColor());
    setCellBackgroundColor(ui::Color::clearColor());
    labelView_->setBackgroundColor(ui::Color::clearColor());
    setSeparatorsHidden(true);
    labelView_->setDelegate(sharedFrom(this));
}

double MVMyLabelsCell::cellHeightWithLabels(const Labels& labels) {
    // The extra 10 is the gap layoutSubviews() leaves above the tags; change both together.
    return MVUserLabelsView::viewHeightWithLabels(labels, labelsScreenWidth()) + 10;
}

bool MVMyLabelsCell::isDisabled(const std::shared_ptr<MVUserLabelModel>& label) const {
    return std::any_of(disableLabels_.begin(), disableLabels_.end(),
                       [&](const auto& disabled) { return sameLabel(disabled, label); });
}

std::shared_ptr<ui::Button> MVMyLabelsCell::deleteButtonWithIndex(size_t index) const {
    return index < deleteButtons_.size() ? deleteButtons_[index] : nullptr;
}

void MVMyLabelsCell::setCellWithLabels(const Labels& labels, const Labels& disableLabels, bool showDeleteButton,
                                       const std::shared_ptr<MVMyLabelsCellDelegate>& delegate) {
    delegate_ = delegate;
    labels_ = labels;
    disableLabels_ = disableLabels;
    // The labels view hides every subview, the delete buttons among them, before it lays the tags out.
    labelView_->setViewWithLabels(labels_, labelsScreenWidth());
    auto skin = QBSkin::sharedManager();
    const auto background = skin->imageForKey("icon_label_background");
    const auto disabledBackground = skin->imageForKey("icon_label_background_hl");
    const auto deleteImage = skin->imageForKey("icon_create_post_delete");
    for (size_t i = 0; i < labels_.size(); ++i) {
        auto button = labelView_->lableButtonWithIndex(i);
        if (!button)
            continue;
        // Delete buttons are kept and reused by position: after a list of five tags, a list of
        // three moves the first three and creates none.
        if (i == deleteButtons_.size()) {
            auto remove = ui::View::create<ui::Button>();
            remove->setImage(deleteImage, ui::ControlStateNormal);
            remove->setImage(deleteImage, ui::ControlStateHighlighted);
            // onDelete() reverses this sum and takes off 1 more, so it relies on tag buttons being
            // numbered from 1: a tag of 3 becomes 1003 here and position 2 there.
            remove->setTag(button->tag() + kDeleteTagOffset);
            remove->addTarget(sharedFrom(this), &MVMyLabelsCell::onDelete, ui::ControlEventTouchUpInside);
            labelView_->addSubview(remove);
            deleteButtons_.push_back(remove);
        }
        const auto& remove = deleteButtons_[i];
        const auto frame = button->frame();
        // Overhangs the tag's top right corner: for a tag at x 20 and 60 wide the button spans 69
        // to 84, 4 past the tag's edge at 80, and it starts 7 above the tag.
        remove->setFrame({frame.origin.x + frame.size.width - 11, frame.origin.y - 7, kDeleteSide, kDeleteSide});
        remove->setHidden(!showDeleteButton);
        // Above the tag buttons made after it.
        labelView_->bringSubviewToFront(remove);
        // Both branches set the same images and colours for both states, so a button greyed for an
        // earlier list gets its normal look back.
        if (isDisabled(labels_[i])) {
            button->setBackgroundImage(disabledBackground, ui::ControlStateNormal);
            button->setBackgroundImage(disabledBackground, ui::ControlStateHighlighted);
            button->setTitleColor(MVPalette::kTextLight, ui::ControlStateNormal);
            button->setTitleColor(MVPalette::kTextLight, ui::ControlStateHighlighted);
        } else {
            button->setBackgroundImage(background, ui::ControlStateNormal);
            button->setBackgroundImage(background, ui::ControlStateHighlighted);
            button->setTitleColor(MVPalette::kTextBody, ui::ControlStateNormal);
            button->setTitleColor(MVPalette::kTextBody.withAlpha(0.4), ui::ControlStateHighlighted);
        }
    }
    setNeedsLayout();
}

void MVMyLabelsCell::report(const std::shared_ptr<MVUserLabelModel>& label) {
    if (auto delegate = delegate_.lock())
        delegate->labelClickedAtCell(*this, label);
}

void MVMyLabelsCell::labelClickedAtView(MVUserLabelsView&, const std::shared_ptr<MVUserLabelModel>& userLabel) {
    // The disabled check sits here and not in report(), so it applies to taps on the tag itself
    // and not to onDelete().
    if (!userLabel || isDisabled(userLabel))
        return;
    report(userLabel);
}

void MVMyLabelsCell::onDelete(ui::Control& sender) {
    const long position = sender.tag() - 1 - kDeleteTagOffset;
    if (position < 0 || static_cast<size_t>(position) >= labels_.size())
        return;
    // A copy of the pointer, not a reference into labels_: the delegate may refill the cell during
    // the call, which would replace the list under it.
    auto label = labels_[static_cast<size_t>(position)];
    report(label);
}

void MVMyLabelsCell::layoutSubviews() {
    MVTableViewCell::layoutSubviews();
    const auto bounds = contentView()->bounds();
    // The clamp keeps the height from going negative while the cell is still less than 10 high.
    labelView_->setFrame({0, 10, bounds.size.width, std::max(0.0, bounds.size.height - 10)});
}
