/*
 * Shows a short text as a view on the first window and removes it by a one-shot timer. showText
 * builds a QBToastView, lets it size and centre itself against the window, adds it and schedules
 * the removal. No list of toasts is kept: visibleToasts finds them by walking the direct subviews
 * of each window.
 */
#include "Interface/Toast/QBToast.h"

#include "Interface/Skin/MVInterfaceStyle.h"
#include "platform/MainLoopChecker.h"
#include "platform/RunLoop.h"
#include "ui/Window.h"

#include <algorithm>

QBToastView::QBToastView(const std::string& text) {
    setBackgroundColor(MVInterfaceStyle::kToastBackground);
    layer().setCornerRadius(kCornerRadius);
    layer().setShadowColor(ui::Color::blackColor());
    layer().setShadowOpacity(0.8);
    layer().setShadowRadius(6);
    layer().setShadowOffset({4, 4});
    setUserInteractionEnabled(false);
    textLabel_ = ui::View::create<ui::Label>();
    textLabel_->setFont(ui::Font::systemFontOfSize(kFontSize));
    textLabel_->setTextColor(ui::Color::whiteColor());
    textLabel_->setTextAlignment(ui::TextAlignment::Center);
    textLabel_->setNumberOfLines(0);
    textLabel_->setText(text);
    addSubview(textLabel_);
}

void QBToastView::placeIn(const ui::View& window) {
    const ui::Size area = window.bounds().size;
    // In a 320-point window the text may take 320 - 80 - 20 = 220 points; a text 100 wide and 18
    // high then gives a toast of 120 by 38 with its left edge at 100.
    const double maxText = std::max(0.0, area.width - 2 * kSideInset - 2 * kPadding);
    const ui::Size text = textLabel_->sizeThatFits({maxText, 0});
    const double width = std::min(text.width, maxText) + 2 * kPadding;
    const double height = text.height + 2 * kPadding;
    setFrame({(area.width - width) / 2, (area.height - height) / 2, width, height});
    textLabel_->setFrame({kPadding, kPadding, width - 2 * kPadding, text.height});
}

void QBToast::showText(const std::optional<std::string>& text) {
    MV_CHECK_MAIN_LOOP();
    if (!text || text->empty())
        return;
    auto windows = ui::Window::windows();
    if (windows.empty())
        return;
    auto window = windows.front();
    auto toast = ui::View::create<QBToastView>(*text);
    toast->placeIn(*window);
    window->addSubview(toast);
    // The timer's callback holds the toast weakly, so it does not keep the view alive, and a toast
    // already gone by then is skipped.
    std::weak_ptr<QBToastView> weak = toast;
    platform::RunLoop::main().scheduleTimer(kDurationMilliseconds / 1000.0, false, [weak](platform::Timer&) {
        if (auto shown = weak.lock())
            shown->removeFromSuperview();
    });
}

std::vector<std::shared_ptr<QBToastView>> QBToast::visibleToasts() {
    MV_CHECK_MAIN_LOOP();
    std::vector<std::shared_ptr<QBToastView>> found;
    for (auto& window : ui::Window::windows())
        for (auto& view : window->subviews())
            if (auto toast = std::dynamic_pointer_cast<QBToastView>(view))
                found.push_back(toast);
    return found;
}
