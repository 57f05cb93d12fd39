#pragma once

#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Skin/QBSkin.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

// The two strip rows of the course page (photos, buyers): a caption column, a line of square items after it, the
// count at the right end before the arrow. Item views are kept for reuse across layouts.
namespace MVCourseStripLayout {

inline constexpr double kRightRoom = 33;
inline constexpr double kItemTop = 10;

// How many of the items show: with showAll as many whole steps as the room holds (none below one), else at most
// `folded` whatever the room.
inline size_t shownCount(size_t itemCount, double room, double step, bool showAll, size_t folded) {
    if (!showAll)
        return std::min(itemCount, folded);
    if (!(step > 0) || !(room >= step))
        return 0;
    const double fit = std::trunc(room / step);
    return fit >= static_cast<double>(itemCount) ? itemCount : static_cast<size_t>(fit);
}

// The row with its caption (61 wide until the row sets it), arrow and count, the three outlets under the names
// given.
template <class Row>
std::vector<ui::ViewRef> build(ui::NibContext& context, double height, const char* captionOutlet,
                               const char* countOutlet, const char* captionWidthOutlet) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    auto cell = row<Row>(height);
    const auto& content = cell->contentView();
    auto title = label(15, kSubtitleColor);
    add(content, title);
    pin(title, A::Left, content, A::Left, kMargin);
    pin(title, A::CenterY, content, A::CenterY);
    auto width = fix(title, A::Width, 61);
    auto arrow = ui::View::create<ui::ImageView>(QBSkin::sharedManager()->imageForKey("cell_arrow_right"));
    add(content, arrow);
    pin(arrow, A::Right, content, A::Right, -kMargin);
    pin(arrow, A::CenterY, content, A::CenterY);
    fix(arrow, A::Width, 8);
    fix(arrow, A::Height, 13);
    auto count = label(14, kDetailColor);
    count->setTextAlignment(ui::TextAlignment::Right);
    add(content, count);
    pin(count, A::Right, content, A::Right, -kRightRoom);
    pin(count, A::CenterY, content, A::CenterY);
    context.connectOutlet(*cell, captionOutlet, title);
    context.connectOutlet(*cell, countOutlet, count);
    context.connectOutlet(*cell, captionWidthOutlet, width);
    return {cell};
}

// The reusable item views of one strip and their layout.
template <class ItemView> struct Strip {
    std::vector<std::shared_ptr<ItemView>> shown;
    std::vector<std::shared_ptr<ItemView>> cache;

    // Takes every shown view off the row into the cache, then lays out the items that fit after the caption
    // column: each view comes from the cache (or `make`), tagged with its index and filled by `fill`.
    void layout(ui::View& content, size_t itemCount, bool showAll, size_t folded, double captionWidth,
                const ui::Label* countLabel, double side, double step,
                const std::function<std::shared_ptr<ItemView>()>& make,
                const std::function<void(ItemView&, size_t)>& fill) {
        for (auto& view : shown) {
            view->removeFromSuperview();
            cache.push_back(std::move(view));
        }
        shown.clear();
        // The count's width decides the room, so its constraints are solved first.
        content.layoutIfNeeded();
        const double x0 = captionWidth + 30;
        const double countWidth = countLabel ? countLabel->frame().width() : 0;
        const double room = ui::Screen::main().size().width - kRightRoom - countWidth - x0;
        const size_t count = shownCount(itemCount, room, step, showAll, folded);
        for (size_t i = 0; i < count; ++i) {
            std::shared_ptr<ItemView> view;
            if (!cache.empty()) {
                view = std::move(cache.front());
                cache.erase(cache.begin());
            } else {
                view = make();
            }
            view->setTag(static_cast<long>(i));
            view->setFrame({x0 + static_cast<double>(i) * step, kItemTop, side, side});
            fill(*view, i);
            content.addSubview(view);
            shown.push_back(view);
        }
    }
};

} // namespace MVCourseStripLayout
