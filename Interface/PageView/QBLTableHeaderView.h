#pragma once

#include "ui/View.h"

// The table header that carries a page view's header: its subviews take touches even where they reach out of
// its bounds (a collapsed header hangs below it).
class QBLTableHeaderView : public ui::View {
public:
    using ui::View::View;

    bool pointInside(ui::Point point, const ui::Event* event) const override;
};
