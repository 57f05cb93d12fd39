/*
 * Shows a list of titles as selectable-looking buttons that wrap over several rows, and reports
 * taps to a weakly held delegate. Each new list is measured button by button, and the sizes then
 * go together to chipFrames, which gives the positions. Buttons are never removed, so buttons_ can
 * be longer than subsubjects_; the surplus stays hidden. The tag links a tapped button back to its
 * entry, which is why buttons must be created in order.
 */
#include "CatalogueUI/MVCourseSubsubjectsView.h"

#include "CatalogueUI/MVCatalogueLayout.h"
#include "CatalogueUI/MVCatalogueStyle.h"

#include "Base/QBAdditions/QBImageAdditions.h"
#include "platform/SharedFrom.h"
#include "ui/Font.h"
#include "ui/Screen.h"

#include <algorithm>

// Both backgrounds are plain colour images, one for the normal and one for the selected state, so
// setting the button's selected state is enough to change its look. Clipping is needed for the
// corner radius to cut these images. At the least height of 30, a radius of 15 gives fully round
// ends.
std::shared_ptr<ui::Button> MVCourseSubsubjectsView::createLabelButton() {
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->titleLabel()->setFont(ui::Font::systemFontOfSize(kFontSize));
    button->layer().setCornerRadius(kCornerRadius);
    button->setClipsToBounds(true);
    button->setBackgroundImage(UIImageQBAdditions::imageWithColor(MVCatalogueStyle::kChipBackground, {1, kHeight}),
                               ui::ControlStateNormal);
    button->setBackgroundImage(
        UIImageQBAdditions::imageWithColor(MVCatalogueStyle::kChipSelectedBackground, {1, kHeight}),
        ui::ControlStateSelected);
    button->setTitleColor(MVCatalogueStyle::kChipTitle, ui::ControlStateNormal);
    button->setTitleColor(MVCatalogueStyle::kChipSelectedTitle, ui::ControlStateSelected);
    button->setContentEdgeInsets({0, kContentInset, 0, kContentInset});
    return button;
}

void MVCourseSubsubjectsView::buttonResizeWithTitle(ui::Button& button, const std::string& title, double viewWidth) {
    button.setTitle(title, ui::ControlStateNormal);
    button.sizeToFit();
    auto frame = button.frame();
    // The height is raised to at least 30 and the width is capped: in a view 320 wide, a title
    // needing 400 is held to 290, while one needing 60 keeps its 60.
    frame.size.height = std::max(frame.size.height, kHeight);
    frame.size.width = std::min(frame.size.width, MVCatalogueLayout::chipMaxWidth(viewWidth));
    button.setFrame(frame);
}

std::shared_ptr<ui::Button> MVCourseSubsubjectsView::subsubjectButtonWithIndex(long index) const {
    // Both lengths are checked because they can differ. After five chips and then three, index 4
    // still has a button, but it is a hidden leftover and nullptr is returned.
    if (index < 0 || static_cast<size_t>(index) >= subsubjects_.size() || static_cast<size_t>(index) >= buttons_.size())
        return nullptr;
    return buttons_[static_cast<size_t>(index)];
}

// Takes a zero-based index, not a tag. Any missing buttons before the index are made too: on an
// empty view, index 2 creates buttons tagged 1, 2 and 3. That keeps position i and tag i + 1 in
// step, which onButton relies on.
std::shared_ptr<ui::Button> MVCourseSubsubjectsView::buttonWithTag(long index) {
    if (index < 0)
        return nullptr;
    while (buttons_.size() <= static_cast<size_t>(index)) {
        auto button = createLabelButton();
        button->setTag(static_cast<long>(buttons_.size()) + 1);
        button->addTarget(std::static_pointer_cast<MVCourseSubsubjectsView>(sharedFrom(this)),
                          &MVCourseSubsubjectsView::onButton, ui::ControlEventTouchUpInside);
        addSubview(button);
        buttons_.push_back(button);
    }
    return buttons_[static_cast<size_t>(index)];
}

void MVCourseSubsubjectsView::setViewWithSubsubjects(
    const std::vector<std::shared_ptr<MVCourseSubSubjectModel>>& subsubjects, double viewWidth) {
    subsubjects_ = subsubjects;
    // Everything is hidden first and the buttons in use are shown again below, so going from five
    // chips to three leaves the last two out of sight.
    for (const auto& view : subviews())
        view->setHidden(true);
    // The gap follows the screen's width, while wrapping and the width cap follow viewWidth.
    const double gap = MVCatalogueLayout::chipGap(ui::Screen::main().size().width);
    std::vector<ui::Size> sizes;
    std::vector<std::shared_ptr<ui::Button>> shown;
    for (size_t i = 0; i < subsubjects_.size(); ++i) {
        auto button = buttonWithTag(static_cast<long>(i));
        button->setHidden(false);
        const auto& chip = subsubjects_[i];
        // A null entry still gets a button, with an empty title, so button and entry indices stay
        // aligned.
        buttonResizeWithTitle(*button, chip ? chip->title.value_or("") : std::string(), viewWidth);
        sizes.push_back(button->frame().size);
        shown.push_back(button);
    }
    const auto frames = MVCatalogueLayout::chipFrames(sizes, viewWidth, gap);
    // Positions need all the sizes, so this waits until each title is set. The loop below reads
    // frames at the same index as shown, so one frame per size is required. An empty list leaves
    // contentHeight_ at 0.
    contentHeight_ = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        shown[i]->setFrame(frames[i]);
        contentHeight_ = std::max(contentHeight_, frames[i].origin.y + frames[i].size.height);
    }
}

void MVCourseSubsubjectsView::onButton(ui::Control& sender) {
    // Undoes the + 1 given in buttonWithTag. A null entry within range is passed on to the
    // delegate as null.
    const long index = sender.tag() - 1;
    if (index < 0 || static_cast<size_t>(index) >= subsubjects_.size())
        return;
    // Held for the call: the delegate may rebuild the chips.
    auto chip = subsubjects_[static_cast<size_t>(index)];
    if (auto delegate = delegate_.lock())
        delegate->labelClickedAtView(*this, chip);
}
