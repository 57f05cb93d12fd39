/*
 * Shows modal panels with a title and stacked buttons over a dimmed backdrop, either as a centred
 * alert or as a sheet along the bottom edge. The shared base builds the buttons from titles_, so a
 * position in that list is the button index used everywhere, and it runs showing and dismissal.
 * Subclasses supply the panel's rectangle and pass the events on to their delegates. A tap sends
 * clicked, then will-dismiss, then did-dismiss once the panel has left its host; a dismissal from
 * code skips clicked.
 */
#include "ui/AlertView.h"

#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Screen.h"
#include "ui/Touch.h"
#include "ui/Window.h"

#include "platform/RunLoop.h"
#include "platform/SharedFrom.h"
#include "platform/SharedInstances.h"

#include <algorithm>

namespace ui {

namespace {

constexpr double kButtonHeight = 44;
constexpr double kAlertWidth = 270;
constexpr double kTextPadding = 16;

// Shown panels keep themselves alive here until their dismissal ends.
struct ShownPanels {
    std::vector<std::shared_ptr<ButtonPanelView>> list;
};

ShownPanels& shown() {
    return *platform::Shared<ShownPanels>::get();
}

} // namespace

// The view itself is the dimming backdrop, which stretches with its host. panel_ is the box inside
// it and holds the title and the buttons.
ButtonPanelView::ButtonPanelView(std::string title) : title_(std::move(title)) {
    setBackgroundColor(Color::colorWithWhite(0, 0.4));
    setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    panel_ = View::create();
    panel_->setBackgroundColor(Color::colorWithWhite(0.97, 1));
    panel_->layer().setCornerRadius(8);
    panel_->setClipsToBounds(true);
    addSubview(panel_);
    titleLabel_ = View::create<Label>();
    titleLabel_->setFont(Font::boldSystemFontOfSize(17));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setText(title_);
    panel_->addSubview(titleLabel_);
}

long ButtonPanelView::addButtonWithTitle(const std::string& title) {
    titles_.push_back(title);
    rebuildButtons();
    return numberOfButtons() - 1;
}

// An index out of range gives an empty string.
std::string ButtonPanelView::buttonTitleAtIndex(long index) const {
    if (index < 0 || index >= numberOfButtons())
        return {};
    return titles_[static_cast<size_t>(index)];
}

// Starts from nothing each time, because a button's index and font are fixed when it is made. It
// has to run after titles_ or cancelIndex_ change and before the panel is shown. It is of no use
// in a constructor: weak_from_this is still empty there, so the buttons would do nothing when
// tapped.
void ButtonPanelView::rebuildButtons() {
    for (auto& b : buttons_)
        b->removeFromSuperview();
    buttons_.clear();
    for (size_t i = 0; i < titles_.size(); ++i) {
        auto button = View::create<Button>();
        button->setTitle(titles_[i], ControlStateNormal);
        button->setTitleColor(Color::systemBlueColor(), ControlStateNormal);
        button->titleLabel()->setFont(static_cast<long>(i) == cancelIndex_ ? Font::boldSystemFontOfSize(17)
                                                                           : Font::systemFontOfSize(17));
        // Weak, because the panel owns its buttons and a strong capture would form a cycle that
        // never frees it.
        std::weak_ptr<View> weak = weak_from_this();
        long index = static_cast<long>(i);
        button->addAction(
            [weak, index](Control&, const Event*) {
                if (auto self = std::static_pointer_cast<ButtonPanelView>(weak.lock()))
                    self->tapButtonAtIndex(index);
            },
            ControlEventTouchUpInside);
        panel_->addSubview(button);
        buttons_.push_back(button);
    }
    setNeedsLayout();
}

// Stacks title, subclass content and buttons from the top down. A title 20 high with no content
// sits at 16, and the first button starts at 16 + 20 + 16 = 52. panelRect adds up the same heights
// and paddings, so a change to the spacing here must be made there too.
void ButtonPanelView::layoutSubviews() {
    View::layoutSubviews();
    Rect box = panelRect();
    panel_->setFrame(box);
    double y = kTextPadding;
    double textWidth = box.size.width - 2 * kTextPadding;
    double titleHeight = title_.empty() ? 0 : titleLabel_->sizeThatFits({textWidth, 0}).height;
    titleLabel_->setFrame({kTextPadding, y, textWidth, titleHeight});
    y += titleHeight;
    // y is passed by reference; layoutContent moves it past whatever it places.
    layoutContent(y, textWidth);
    y += kTextPadding;
    for (auto& b : buttons_) {
        b->setFrame({0, y, box.size.width, kButtonHeight});
        y += kButtonHeight;
    }
}

// Does nothing if the panel is already visible. The shown list takes a strong reference, so the
// caller may drop its own. Without a host the panel still counts as visible and can be dismissed,
// but it is attached to nothing.
void ButtonPanelView::showIn(const std::shared_ptr<View>& host) {
    if (visible_)
        return;
    visible_ = true;
    auto self = sharedFrom(this);
    shown().list.push_back(self);
    if (host) {
        setFrame(host->bounds());
        host->addSubview(self);
    }
    layoutIfNeeded();
}

// Bad indexes are refused here, while dismissWithClickedButtonIndex hands its index on unchecked,
// which lets -1 stand for no button.
void ButtonPanelView::tapButtonAtIndex(long index) {
    if (!visible_ || dismissing_ || index < 0 || index >= numberOfButtons())
        return;
    // Holds the panel through the callbacks, in which a delegate may release the other references
    // to it.
    auto keep = shared_from_this();
    sendClicked(index);
    finish(index, true);
}

void ButtonPanelView::dismissWithClickedButtonIndex(long index, bool animated) {
    if (!visible_ || dismissing_)
        return;
    auto keep = shared_from_this();
    finish(index, animated);
}

void ButtonPanelView::finish(long index, bool animated) {
    // Set before the delegate hears anything, so a tap or dismissal made from the will-dismiss
    // callback is ignored.
    dismissing_ = true;
    sendWillDismiss(index);
    auto self = sharedFrom(this);
    // The closure owns the panel, so it outlives the wait below whatever others release meanwhile.
    auto done = [self, index] {
        self->removeFromSuperview();
        self->visible_ = false;
        self->dismissing_ = false;
        self->sendDidDismiss(index);
        auto& list = shown().list;
        list.erase(std::remove(list.begin(), list.end(), self), list.end());
    };
    // Animated, the panel stays attached and visible_ stays true until the delay ends. Otherwise
    // did-dismiss reaches the delegate before finish returns.
    if (animated && View::areAnimationsEnabled())
        platform::RunLoop::main().dispatchAfter(kDismissDuration, done);
    else
        done();
}

// Leaves out panels waiting for their delayed removal. The result is a separate list of strong
// references, so a caller can dismiss panels while walking it even though dismissal edits the
// shown list.
std::vector<std::shared_ptr<ButtonPanelView>> ButtonPanelView::visiblePanels() {
    std::vector<std::shared_ptr<ButtonPanelView>> out;
    for (auto& p : shown().list)
        if (p->visible_ && !p->dismissing_)
            out.push_back(p);
    return out;
}

// --- AlertView ---

AlertView::AlertView(std::string title, std::string message, const std::shared_ptr<AlertViewDelegate>& delegate,
                     std::optional<std::string> cancelButtonTitle, const std::vector<std::string>& otherButtonTitles)
    : ButtonPanelView(std::move(title)), message_(std::move(message)), delegate_(delegate) {
    messageLabel_ = View::create<Label>();
    messageLabel_->setFont(Font::systemFontOfSize(13));
    messageLabel_->setTextAlignment(TextAlignment::Center);
    messageLabel_->setNumberOfLines(0);
    messageLabel_->setText(message_);
    panel_->addSubview(messageLabel_);
    // The cancel button comes first in an alert. With cancel and two others, cancelIndex_ is 0 and
    // firstOther_ is 1; without cancel, firstOther_ is 0. The buttons themselves wait for show.
    if (cancelButtonTitle) {
        titles_.push_back(*cancelButtonTitle);
        cancelIndex_ = 0;
    }
    if (!otherButtonTitles.empty())
        firstOther_ = static_cast<long>(titles_.size());
    titles_.insert(titles_.end(), otherButtonTitles.begin(), otherButtonTitles.end());
}

void AlertView::show() {
    rebuildButtons();
    showIn(Window::keyWindow());
}

// The gap of 4 above the message exists only if there is a message. With y at 36 and a message 18
// high, the label goes to 40 and y becomes 58. panelRect counts the same 4.
void AlertView::layoutContent(double& y, double width) {
    double h = message_.empty() ? 0 : messageLabel_->sizeThatFits({width, 0}).height;
    messageLabel_->setFrame({kTextPadding, y + (h > 0 ? 4 : 0), width, h});
    y += h > 0 ? h + 4 : 0;
}

// Centres a box of fixed width whose height follows its content. Two buttons without title or
// message need 32 + 88 = 120, so in bounds of 320 by 480 the box lands at (25, 180).
Rect AlertView::panelRect() const {
    double width = kAlertWidth;
    double textWidth = width - 2 * kTextPadding;
    double height = 2 * kTextPadding + static_cast<double>(titles_.size()) * kButtonHeight;
    if (!title_.empty())
        height += titleLabel_->sizeThatFits({textWidth, 0}).height;
    if (!message_.empty())
        height += messageLabel_->sizeThatFits({textWidth, 0}).height + 4;
    Size size = bounds().size;
    return {(size.width - width) / 2, (size.height - height) / 2, width, height};
}

void AlertView::sendClicked(long index) {
    if (auto d = delegate())
        d->alertViewClickedButtonAtIndex(*this, index);
}
void AlertView::sendWillDismiss(long index) {
    if (auto d = delegate())
        d->alertViewWillDismissWithButtonIndex(*this, index);
}
void AlertView::sendDidDismiss(long index) {
    if (auto d = delegate())
        d->alertViewDidDismissWithButtonIndex(*this, index);
}

// --- ActionSheet ---

ActionSheet::ActionSheet(std::string title, const std::shared_ptr<ActionSheetDelegate>& delegate,
                         std::optional<std::string> cancelButtonTitle,
                         std::optional<std::string> destructiveButtonTitle,
                         const std::vector<std::string>& otherButtonTitles)
    : ButtonPanelView(std::move(title)), delegate_(delegate) {
    titleLabel_->setFont(Font::systemFontOfSize(13));
    // A sheet puts the destructive button first and cancel last. With both and two others,
    // destructive is 0, the others are 1 and 2, and cancel is 3.
    if (destructiveButtonTitle) {
        titles_.push_back(*destructiveButtonTitle);
        destructiveIndex_ = 0;
    }
    if (!otherButtonTitles.empty())
        firstOther_ = static_cast<long>(titles_.size());
    titles_.insert(titles_.end(), otherButtonTitles.begin(), otherButtonTitles.end());
    if (cancelButtonTitle) {
        titles_.push_back(*cancelButtonTitle);
        cancelIndex_ = static_cast<long>(titles_.size()) - 1;
    }
}

void ActionSheet::showInView(const std::shared_ptr<View>& view) {
    rebuildButtons();
    // Must follow rebuildButtons, which gives every new button a blue title.
    if (destructiveIndex_ >= 0 && destructiveIndex_ < static_cast<long>(buttons_.size()))
        buttons_[static_cast<size_t>(destructiveIndex_)]->setTitleColor(Color::systemRedColor(), ControlStateNormal);
    // A view that is in a window gives way to that window, so the backdrop covers all of it and
    // not just the view.
    std::shared_ptr<View> host = view;
    if (view && view->windowRef())
        host = view->windowRef();
    showIn(host);
}

// A touch on the backdrop acts as a tap on cancel, clicked message included. Without a cancel
// button the sheet goes away with index -1 and no clicked message.
void ActionSheet::touchesEnded(const std::vector<Touch*>& touches, const Event& event) {
    // Only touches on the backdrop reach here: the sheet's own views take theirs.
    if (!touches.empty() && touches.front()->view().get() == this) {
        if (cancelButtonIndex() >= 0)
            tapButtonAtIndex(cancelButtonIndex());
        else
            dismissWithClickedButtonIndex(-1, true);
        return;
    }
    View::touchesEnded(touches, event);
}

// Spans the full width and rests on the bottom edge. Three buttons without a title need 32 + 132 =
// 164, so in bounds 480 high the sheet starts at 316.
Rect ActionSheet::panelRect() const {
    Size size = bounds().size;
    double textWidth = size.width - 2 * kTextPadding;
    double height = 2 * kTextPadding + static_cast<double>(titles_.size()) * kButtonHeight;
    if (!title_.empty())
        height += titleLabel_->sizeThatFits({textWidth, 0}).height;
    return {0, size.height - height, size.width, height};
}

void ActionSheet::sendClicked(long index) {
    if (auto d = delegate())
        d->actionSheetClickedButtonAtIndex(*this, index);
}
void ActionSheet::sendWillDismiss(long index) {
    if (auto d = delegate())
        d->actionSheetWillDismissWithButtonIndex(*this, index);
}
void ActionSheet::sendDidDismiss(long index) {
    if (auto d = delegate())
        d->actionSheetDidDismissWithButtonIndex(*this, index);
}

} // namespace ui
