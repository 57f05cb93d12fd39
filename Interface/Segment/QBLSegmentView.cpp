/*
 * Lays out title buttons and an indicator bar by constraints, and moves the bar by changing the
 * constant of its left constraint. setTitles makes the buttons, chains them across the view and
 * builds the bar's constraints; until it has run with at least one title there is no bar to move.
 * After that, taps and selections in code go through setSelectedSegmentIndex, while a scroll goes
 * through setIndicatorPosition, which moves the same constraint and recolours the same buttons but
 * leaves the selected index alone.
 */
#include "Interface/Segment/QBLSegmentView.h"

#include "platform/WeakCall.h"

#include <algorithm>
#include <cmath>

using ui::anchor;
using ui::LayoutAttribute;

QBLSegmentView::QBLSegmentView() {
    pri_init();
}

QBLSegmentView::QBLSegmentView(const ui::Rect& frame) : ui::View(frame) {
    pri_init();
}

void QBLSegmentView::awakeFromNib() {
    ui::View::awakeFromNib();
    pri_init();
}

// Runs in the constructors and again in awakeFromNib, so a font, colour or inset set before
// awakeFromNib falls back to the default.
void QBLSegmentView::pri_init() {
    setClipsToBounds(true);
    selectedSegmentIndex_ = 0;
    indicatorEdgeInsets_ = ui::EdgeInsets::zero();
    enableIndicatorAnimated_ = true;
    enableGradualColor_ = false;
    font_ = ui::Font::systemFontOfSize(kDefaultFontSize);
    normalColor_ = ui::Color::blackColor();
    selectedColor_ = MVInterfaceStyle::kSegmentSelected;
}

double QBLSegmentView::segmentWidth() const {
    return titles_.empty() ? 0 : bounds().width() / static_cast<double>(titles_.size());
}

// --- buttons ---

std::shared_ptr<ui::Button> QBLSegmentView::creatButtonIfNeededAtIndex(unsigned long index) {
    // A button left from an earlier setTitles is used again, so its tap action is added only once.
    for (const auto& sub : subviews())
        if (sub->tag() == tagAtIndex(index))
            if (auto button = std::dynamic_pointer_cast<ui::Button>(sub))
                return button;
    auto button = ui::View::create<ui::Button>();
    button->setTag(tagAtIndex(index));
    button->titleLabel()->setFont(font_);
    colorButton(*button, normalColor_);
    // The segment view is reached through the button's superview, so a button never keeps it alive.
    button->addAction(
        [](ui::Control& sender, const ui::Event*) {
            if (auto self = std::dynamic_pointer_cast<QBLSegmentView>(sender.superview()))
                self->onClicked(sender);
        },
        ui::ControlEventTouchUpInside);
    addSubview(button);
    return button;
}

std::shared_ptr<ui::Button> QBLSegmentView::buttonAtIndex(unsigned long index) const {
    if (index >= titles_.size())
        return nullptr;
    for (const auto& sub : subviews())
        if (sub->tag() == tagAtIndex(index))
            if (auto button = std::dynamic_pointer_cast<ui::Button>(sub))
                return button;
    return nullptr;
}

// Selection is shown by recolouring the normal state, not by the button's selected state. The
// highlighted state gets the same colour, so a title keeps its colour while pressed.
void QBLSegmentView::colorButton(ui::Button& button, const ui::Color& color) {
    button.setTitleColor(color, ui::ControlStateNormal);
    button.setTitleColor(color, ui::ControlStateHighlighted);
}

void QBLSegmentView::setTitles(std::vector<std::string> titles) {
    titles_ = std::move(titles);
    for (unsigned long i = 0; i < titles_.size(); ++i)
        creatButtonIfNeededAtIndex(i)->setTitle(titles_[i], ui::ControlStateNormal);
    // Positions are fractions of the width per title: without titles there is nothing to place.
    if (titles_.empty())
        return;
    // The order matters from here: the buttons must exist before they are coloured and
    // constrained, and the bar is placed last.
    colorButton(*buttonAtIndex(0), selectedColor_);
    addButtonsConstraints();
    indicator();
    updateIndicatorConstraints();
}

void QBLSegmentView::setTitle(const std::string& title, unsigned long index) {
    if (auto button = buttonAtIndex(index))
        button->setTitle(title, ui::ControlStateNormal);
}

// Chains the buttons: the first starts at the view's left edge, each next one starts where the
// previous ends and has its width, and the last ends at the right edge. Three titles in 300 points
// thus get 100 each. Needs at least one title, since the closing constraint uses the last button;
// setTitles returns earlier without any.
void QBLSegmentView::addButtonsConstraints() {
    // The old chain goes first, as it was built for the former number of titles and would conflict
    // with the new one.
    ui::removeConstraints(*this, buttonConstraints_);
    buttonConstraints_.clear();
    // Needs a shared_ptr that already owns the view, so this cannot be called from a constructor.
    auto self = shared_from_this();
    std::shared_ptr<ui::Button> previous;
    for (unsigned long i = 0; i < titles_.size(); ++i) {
        auto button = buttonAtIndex(i);
        button->setTranslatesAutoresizingMaskIntoConstraints(false);
        buttonConstraints_.push_back(anchor(button, LayoutAttribute::Top).equalTo(anchor(self, LayoutAttribute::Top)));
        buttonConstraints_.push_back(
            anchor(button, LayoutAttribute::Bottom).equalTo(anchor(self, LayoutAttribute::Bottom)));
        if (!previous) {
            buttonConstraints_.push_back(
                anchor(button, LayoutAttribute::Left).equalTo(anchor(self, LayoutAttribute::Left)));
        } else {
            buttonConstraints_.push_back(
                anchor(button, LayoutAttribute::Left).equalTo(anchor(previous, LayoutAttribute::Right)));
            buttonConstraints_.push_back(
                anchor(button, LayoutAttribute::Width).equalTo(anchor(previous, LayoutAttribute::Width)));
        }
        previous = button;
    }
    buttonConstraints_.push_back(
        anchor(previous, LayoutAttribute::Right).equalTo(anchor(self, LayoutAttribute::Right)));
    ui::addConstraints(*this, buttonConstraints_);
}

// --- indicator ---

const std::shared_ptr<ui::View>& QBLSegmentView::indicator() {
    if (!indicator_) {
        indicator_ = ui::View::create();
        indicator_->setBackgroundColor(ui::Color::blackColor());
        indicator_->setTranslatesAutoresizingMaskIntoConstraints(false);
        insertSubviewAt(indicator_, 0);
    }
    return indicator_;
}

// Rebuilds the bar's constraints from the titles, insets and selected index. The left one is kept
// apart from the others because selection and scrolling later change its constant alone.
void QBLSegmentView::updateIndicatorConstraints() {
    ui::removeConstraints(*this, indicatorConstraints_);
    indicatorConstraints_.clear();
    if (indicatorLeftConstraint_)
        ui::removeConstraint(*this, indicatorLeftConstraint_);
    indicatorLeftConstraint_.reset();
    // The left constraint stays null here, which tells the selection and scroll methods that there
    // is no bar to move.
    if (titles_.empty())
        return;
    auto self = shared_from_this();
    const auto& bar = indicator();
    const auto& insets = indicatorEdgeInsets_;
    double n = static_cast<double>(titles_.size());
    // In a view 200 wide and 44 high with two titles and insets of 42 on top and 12.5 at each
    // side, the width is 200 / 2 - 25 = 75 and the height 2. With the second segment selected, the
    // left edge is 12.5 + 100 = 112.5.
    indicatorConstraints_ = {
        anchor(bar, LayoutAttribute::Width)
            .equalTo(anchor(self, LayoutAttribute::Width), 1 / n, -(insets.left + insets.right)),
        anchor(bar, LayoutAttribute::Top).equalTo(anchor(self, LayoutAttribute::Top), insets.top),
        anchor(bar, LayoutAttribute::Bottom).equalTo(anchor(self, LayoutAttribute::Bottom), -insets.bottom)};
    indicatorLeftConstraint_ = anchor(bar, LayoutAttribute::Left)
                                   .equalTo(anchor(self, LayoutAttribute::Left),
                                            insets.left + static_cast<double>(selectedSegmentIndex_) * segmentWidth());
    ui::addConstraints(*this, indicatorConstraints_);
    ui::addConstraint(*this, indicatorLeftConstraint_);
}

void QBLSegmentView::setIndicatorEdgeInsets(const ui::EdgeInsets& insets) {
    indicatorEdgeInsets_ = insets;
    updateIndicatorConstraints();
}

// --- selection ---

void QBLSegmentView::setSelectedSegmentIndex(unsigned long index, bool animated) {
    // Without a bar the index is still stored below, and updateIndicatorConstraints uses it when
    // it places the bar.
    if (indicatorLeftConstraint_) {
        double left = indicatorEdgeInsets_.left + static_cast<double>(index) * segmentWidth();
        // Compared with the bar's real place, not with the old index: a scroll may have moved the
        // bar without changing the index, and selecting the same index must then bring it back.
        if (left != indicatorLeftConstraint_->constant()) {
            indicatorLeftConstraint_->setConstant(left);
            if (animated) {
                // The new constant is already set; the layout inside the animation block is what
                // makes the bar glide to it. The weak pointer keeps the animation from holding the
                // view.
                std::weak_ptr<ui::View> weak = weak_from_this();
                ui::View::animateWithDuration(kSelectionAnimationDuration,
                                              platform::weakCall(weak, &ui::View::layoutIfNeeded));
            }
        }
    }
    selectedSegmentIndex_ = index;
    // All buttons are recoloured, since setIndicatorPosition may have coloured others than the one
    // selected before.
    for (unsigned long i = 0; i < titles_.size(); ++i)
        if (auto button = buttonAtIndex(i))
            colorButton(*button, i == index ? selectedColor_ : normalColor_);
}

void QBLSegmentView::onClicked(ui::Control& button) {
    unsigned long index = indexAtTag(button.tag());
    // Read before the selection overwrites it. A tap on the selected segment still runs the
    // selection, which puts the bar and colours back after a scroll, but the delegate is not told.
    unsigned long old = selectedSegmentIndex_;
    setSelectedSegmentIndex(index, enableIndicatorAnimated_);
    if (index != old)
        if (auto d = delegate())
            d->segmentViewClickedAtIndex(*this, index);
}

void QBLSegmentView::setIndicatorPosition(double position) {
    if (position == indicatorPosition_)
        return;
    size_t n = titles_.size();
    // One segment has nowhere to go, and none has nothing to show.
    if (n < 2 || !indicatorLeftConstraint_) {
        indicatorPosition_ = 0;
        return;
    }
    // A scroll that bounces past either end leaves the bar on the first or last segment.
    position = std::clamp(position, 0.0, 1.0);
    double last = static_cast<double>(n - 1);
    double width = segmentWidth();
    // With three titles in 300 points, position 0.6 is 1.2 segments along. Following continuously,
    // the bar moves to 120 plus the left inset and 0.6 is stored; jumping, it goes to segment 1,
    // at 100 plus the inset, and the stored position becomes 0.5.
    if (enableIndicatorAnimated_) {
        indicatorPosition_ = position;
        indicatorLeftConstraint_->setConstant(width * last * position + indicatorEdgeInsets_.left);
    } else {
        double k = std::round(position * last);
        indicatorPosition_ = k / last;
        indicatorLeftConstraint_->setConstant(width * k + indicatorEdgeInsets_.left);
    }

    // Colours follow the unrounded position, so titles change as smoothly as the scroll.
    double q = position * last;
    // At 1.2 segments along, the neighbours are 1 and 2. With blending, title 1 has gone 0.2 of
    // the way from the selected to the normal colour and title 2 is 0.8 away from selected;
    // without it, title 1 alone is selected. On a whole number both neighbours are the same
    // segment, and the first blending branch gives it the full selected colour.
    double f = std::floor(q);
    double c = std::ceil(q);
    double r = std::round(q);
    for (unsigned long i = 0; i < n; ++i) {
        auto button = buttonAtIndex(i);
        if (!button)
            continue;
        double at = static_cast<double>(i);
        ui::Color color = normalColor_;
        if (!enableGradualColor_) {
            color = at == r ? selectedColor_ : normalColor_;
        } else if (at == f) {
            color = gradualColorWithProgress(q - f, selectedColor_, normalColor_);
        } else if (at == c) {
            color = gradualColorWithProgress(c - q, selectedColor_, normalColor_);
        }
        colorButton(*button, color);
    }
}

ui::Color QBLSegmentView::gradualColorWithProgress(double progress, const ui::Color& fromColor,
                                                   const ui::Color& toColor) {
    double t = std::clamp(progress, 0.0, 1.0);
    // Linear for each component, alpha included: from 0.2 to 0.6 at progress 0.25 gives 0.3.
    auto mix = [t](double from, double to) { return from + t * (to - from); };
    return {mix(fromColor.red, toColor.red), mix(fromColor.green, toColor.green), mix(fromColor.blue, toColor.blue),
            mix(fromColor.alpha, toColor.alpha)};
}

// --- look ---

void QBLSegmentView::setFont(const ui::Font& font) {
    // Kept as well as applied, because buttons made later take their font from here.
    font_ = font;
    for (unsigned long i = 0; i < titles_.size(); ++i)
        if (auto button = buttonAtIndex(i)) {
            button->titleLabel()->setFont(font);
            button->setNeedsLayout();
        }
}

void QBLSegmentView::setNormalColor(const ui::Color& color) {
    normalColor_ = color;
    // The button at the selected index is passed over, so it keeps the selected colour.
    for (unsigned long i = 0; i < titles_.size(); ++i)
        if (auto button = buttonAtIndex(i); button && i != selectedSegmentIndex_)
            colorButton(*button, color);
}

void QBLSegmentView::setSelectedColor(const ui::Color& color) {
    selectedColor_ = color;
    // Before there are titles no button is found; the colour is only stored, and setTitles applies
    // it.
    if (auto button = buttonAtIndex(selectedSegmentIndex_))
        colorButton(*button, color);
}
