#pragma once

#include "ui/Label.h"
#include "ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The look of a toast: a 15-point white text on black at alpha 0.7 with rounded corners and a shadow,
// centred on its window and ignoring touches.
class QBToastView : public ui::View {
public:
    static constexpr double kFontSize = 15;
    static constexpr double kCornerRadius = 5;
    static constexpr double kPadding = 10;
    static constexpr double kSideInset = 40;

    explicit QBToastView(const std::string& text);
    const std::shared_ptr<ui::Label>& textLabel() const { return textLabel_; }
    // Sizes itself to the text (wrapped to the window's width less the insets) and centres itself.
    void placeIn(const ui::View& window);

private:
    std::shared_ptr<ui::Label> textLabel_;
};

// A short text shown for two seconds over the application's first window. Main run loop only.
class QBToast {
public:
    static constexpr double kDurationMilliseconds = 2000;

    // Nothing for an empty text or none. Toasts do not queue: a later one shows over an earlier one.
    static void showText(const std::optional<std::string>& text);
    // The toasts on screen now, oldest first (for tests).
    static std::vector<std::shared_ptr<QBToastView>> visibleToasts();
};
