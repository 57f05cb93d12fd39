/*
 * Extends the header's touch area to cover its subviews' bounds, converting the point into each
 * one's coordinates.
 */
#include "Interface/PageView/QBLTableHeaderView.h"

bool QBLTableHeaderView::pointInside(ui::Point point, const ui::Event* event) const {
    if (ui::View::pointInside(point, event))
        return true;
    for (const auto& sub : subviews()) {
        if (sub->bounds().contains(sub->convertPointFrom(point, this)))
            return true;
    }
    return false;
}
