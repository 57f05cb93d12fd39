#include "PeopleUI/MVUserLabelsView.h"

#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/QBSkin.h"
#include "platform/SharedFrom.h"
#include "ui/Font.h"

#include <algorithm>

namespace {

// The walk shared by the layout and the line count: where each button goes, given its fitted size.
struct Flow {
    double viewWidth;
    double x = 0;
    double y = 0;
    int wraps = 0;

    ui::Point place(ui::Size size) {
        double left = x == 0 ? MVUserLabelsView::kSideInset : x + MVUserLabelsView::kGap;
        if (left + size.width + MVUserLabelsView::kSideInset > viewWidth && x != 0) {
            y += size.height + MVUserLabelsView::kGap;
            left = MVUserLabelsView::kSideInset;
            ++wraps;
        }
        x = left + size.width;
        return {left, y};
    }
};

} // namespace

std::shared_ptr<ui::Button> MVUserLabelsView::createLabelButton() {
    auto button = ui::View::create<ui::Button>();
    button->titleLabel()->setFont(ui::Font::systemFontOfSize(kFontSize));
    auto background = QBSkin::sharedManager()->imageForKey("icon_label_background");
    button->setBackgroundImage(background, ui::ControlStateNormal);
    button->setBackgroundImage(background, ui::ControlStateHighlighted);
    button->setTitleColor(MVPalette::kTextBody, ui::ControlStateNormal);
    button->setTitleColor(MVPalette::kTextBody.withAlpha(0.4), ui::ControlStateHighlighted);
    button->setContentEdgeInsets({0, kTitleInset, 0, kTitleInset});
    return button;
}

void MVUserLabelsView::button(ui::Button& button, const std::string& title, double viewWidth) {
    button.setTitle(title, ui::ControlStateNormal);
    auto size = button.sizeThatFits({});
    size.width = std::min(size.width, std::max(0.0, viewWidth - 2 * kSideInset));
    auto frame = button.frame();
    frame.size = size;
    button.setFrame(frame);
}

void MVUserLabelsView::setViewWithLabels(const Labels& labels, double viewWidth) {
    labels_ = labels;
    for (const auto& view : subviews())
        view->setHidden(true);
    Flow flow{viewWidth};
    for (size_t i = 0; i < labels_.size(); ++i) {
        if (i == buttons_.size()) {
            auto made = createLabelButton();
            made->setTag(static_cast<long>(i + 1));
            made->addTarget(sharedFrom(this), &MVUserLabelsView::onButton, ui::ControlEventTouchUpInside);
            addSubview(made);
            buttons_.push_back(made);
        }
        const auto& button = buttons_[i];
        button->setHidden(false);
        const auto& label = labels_[i];
        MVUserLabelsView::button(*button, label ? label->name.value_or("") : "", viewWidth);
        const auto size = button->frame().size;
        const auto origin = flow.place(size);
        button->setFrame({origin.x, origin.y, size.width, size.height});
    }
}

int MVUserLabelsView::numberOfLinesWithLabels(const Labels& labels, double viewWidth) {
    if (labels.empty())
        return 0;
    auto button = createLabelButton();
    Flow flow{viewWidth};
    for (const auto& label : labels) {
        MVUserLabelsView::button(*button, label ? label->name.value_or("") : "", viewWidth);
        flow.place(button->frame().size);
    }
    return 1 + flow.wraps;
}

double MVUserLabelsView::viewHeightWithLabels(const Labels& labels, double viewWidth) {
    if (labels.empty())
        return 0;
    const int lines = numberOfLinesWithLabels(labels, viewWidth);
    auto button = createLabelButton();
    MVUserLabelsView::button(*button, labels.front() ? labels.front()->name.value_or("") : "", viewWidth);
    return lines * button->frame().size.height + (lines - 1) * kGap;
}

std::shared_ptr<ui::Button> MVUserLabelsView::lableButtonWithIndex(size_t index) {
    if (index >= labels_.size())
        return nullptr;
    return index < buttons_.size() ? buttons_[index] : nullptr;
}

void MVUserLabelsView::onButton(ui::Control& sender) {
    const long index = sender.tag() - 1;
    if (index < 0 || static_cast<size_t>(index) >= labels_.size())
        return;
    // Held for the call: the delegate may set new tags.
    auto label = labels_[static_cast<size_t>(index)];
    if (auto delegate = delegate_.lock())
        delegate->labelClickedAtView(*this, label);
}
