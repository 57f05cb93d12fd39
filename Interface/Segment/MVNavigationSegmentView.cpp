/*
 * Fits the base segment view to a navigation bar, turning the bar's wanted size into edge insets
 * for the base's indicator.
 */
#include "Interface/Segment/MVNavigationSegmentView.h"

#include "ui/Screen.h"

#include <cmath>

std::shared_ptr<MVNavigationSegmentView> MVNavigationSegmentView::segmentView() {
    double width = std::ceil(ui::Screen::main().size().width * 200 / 320);
    return ui::View::create<MVNavigationSegmentView>(ui::Rect{0, 0, width, kHeight});
}

void MVNavigationSegmentView::setTitles(std::vector<std::string> titles) {
    QBLSegmentView::setTitles(std::move(titles));
    setFont(ui::Font::systemFontOfSize(kFontSize));
    setNormalColor(kNormalColor);
    setSelectedColor(kSelectedColor);
    if (this->titles().empty())
        return;
    indicator()->setBackgroundColor(selectedColor());
    // On a 320-point screen the view is 200 wide: two titles give segments of 100, side insets of
    // 12.5 and a bar of 75, and the top inset of 42 leaves it 2 high.
    double segment = std::ceil(bounds().width() / static_cast<double>(this->titles().size()));
    double side = (segment - segment * 3 * 0.25) * 0.5;
    setIndicatorEdgeInsets({bounds().height() - kIndicatorHeight, side, 0, side});
}
