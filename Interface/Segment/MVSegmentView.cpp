/*
 * Shows a row of title buttons placed by frames and reports changes of the selection. The
 * constructor makes the buttons, which are later found again by tag. A tap goes through onClicked
 * to setSelectedSegmentIndex, the same path as a change in code. The index becomes visible only in
 * layoutSubviews, which sets the buttons' selected state and the bar's frame, so a change of index
 * has to be followed by a layout.
 */
#include "Interface/Segment/MVSegmentView.h"

#include <cmath>

MVSegmentView::MVSegmentView(std::vector<std::string> titles, const std::shared_ptr<MVSegmentViewDelegate>& delegate)
    : titles_(std::move(titles)), delegate_(delegate) {
    setBackgroundColor(ui::Color::whiteColor());
    for (unsigned long i = 0; i < titles_.size(); ++i)
        buttonAtIndex(i)->setTitle(titles_[i], ui::ControlStateNormal);
    if (!titles_.empty())
        buttonAtIndex(0)->setSelected(true);
    // The separator and then the indicator are added after the buttons, so the bar lies over the
    // hairline where they overlap.
    separator_ = ui::View::create();
    separator_->setBackgroundColor(kSeparatorColor);
    addSubview(separator_);
    indicator_ = ui::View::create();
    indicator_->setBackgroundColor(kSelectedColor);
    addSubview(indicator_);
}

std::shared_ptr<ui::Button> MVSegmentView::buttonAtIndex(unsigned long index) {
    long tag = static_cast<long>(index) + 1;
    for (const auto& sub : subviews())
        if (sub->tag() == tag)
            if (auto button = std::dynamic_pointer_cast<ui::Button>(sub))
                return button;
    auto button = ui::View::create<ui::Button>();
    button->setTag(tag);
    button->titleLabel()->setFont(ui::Font::systemFontOfSize(kFontSize));
    button->setTitleColor(kTitleColor, ui::ControlStateNormal);
    button->setTitleColor(kSelectedColor, ui::ControlStateSelected);
    // Found through the button's superview, so the button never keeps the segment view alive.
    button->addAction(
        [](ui::Control& sender, const ui::Event*) {
            if (auto self = std::dynamic_pointer_cast<MVSegmentView>(sender.superview()))
                self->onClicked(sender);
        },
        ui::ControlEventTouchUpInside);
    addSubview(button);
    return button;
}

void MVSegmentView::layoutSubviews() {
    ui::View::layoutSubviews();
    // The width is shared among the titles; without any there is nothing to place.
    if (titles_.empty())
        return;
    double width = bounds().width();
    double height = bounds().height();
    // Rounding up keeps the segment edges on whole points: 320 points for three titles give 107
    // each, starting at 0, 107 and 214, so the last ends one point past the view.
    double segment = std::ceil(width / static_cast<double>(titles_.size()));
    for (unsigned long i = 0; i < titles_.size(); ++i) {
        auto button = buttonAtIndex(i);
        button->setFrame({segment * static_cast<double>(i), 0, segment, height});
        button->setSelected(i == selectedSegmentIndex_);
    }
    indicator_->setFrame(
        {segment * static_cast<double>(selectedSegmentIndex_), height - kIndicatorHeight, segment, kIndicatorHeight});
    separator_->setFrame({0, height - kSeparatorHeight, width, kSeparatorHeight});
}

void MVSegmentView::setSelectedSegmentIndex(unsigned long index) {
    // A tap on the segment already selected ends here and is not reported.
    if (index == selectedSegmentIndex_)
        return;
    selectedSegmentIndex_ = index;
    setNeedsLayout();
    // Laid out at once, so the delegate finds the bar and the buttons already showing the new
    // index.
    layoutIfNeeded();
    if (auto d = delegate())
        d->segmentViewClickedAtIndex(*this, index);
}

void MVSegmentView::onClicked(ui::Control& button) {
    setSelectedSegmentIndex(static_cast<unsigned long>(button.tag() - 1));
}

void MVSegmentView::setTitle(const std::string& title, unsigned long index) {
    // Without this check buttonAtIndex would make a button that has no title entry and never gets
    // a frame.
    if (index >= titles_.size())
        return;
    titles_[index] = title;
    buttonAtIndex(index)->setTitle(title, ui::ControlStateNormal);
}
