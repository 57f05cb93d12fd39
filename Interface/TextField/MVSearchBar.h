#pragma once

#include "ui/SearchBar.h"

// The platform search bar in its minimal style.
class MVSearchBar : public ui::SearchBar {
public:
    MVSearchBar();
    explicit MVSearchBar(const ui::Rect& frame);

    // Sets the style again, which changes nothing.
    void awakeFromNib() override;

protected:
    void buildUI();
};
