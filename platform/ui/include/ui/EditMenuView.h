#pragma once

#include "ui/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class Button;
class Window;

// The shared edit menu as the screen shows it: a dark rounded bar of the offered titles side by side, above the
// menu's target rect (below it when there is no room above), inside the target's window. The menu controller
// makes it when it shows and removes it when it hides; a touch that begins anywhere else hides the menu, and
// that touch goes on to whatever lies under it, as on a phone.
class EditMenuView : public View {
public:
    static constexpr double kItemHeight = 36;
    static constexpr double kItemPadding = 12;
    static constexpr double kGap = 8;
    static constexpr double kMargin = 8;
    static constexpr double kFontSize = 14;

    EditMenuView();

    // One button per title; choose runs with the title of the tapped one.
    void setTitles(const std::vector<std::string>& titles, std::function<void(const std::string&)> choose);
    std::vector<std::string> titles() const;
    const std::vector<std::shared_ptr<Button>>& buttons() const { return buttons_; }

    // Sizes the bar to its titles and places it in the window over the rect (window coordinates).
    void placeOver(const Rect& target, const Rect& windowBounds);

    // The menu shown now, in a window; none while it is hidden or its target is in no window.
    static std::shared_ptr<EditMenuView> shown();
    // Every window reports a touch that begins, before the touch finds its view.
    static void touchBeganInWindow(const Window& window, Point point);

    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;

private:
    std::vector<std::shared_ptr<Button>> buttons_;
    std::vector<std::shared_ptr<View>> separators_;
    std::vector<double> widths_;
};

} // namespace ui
