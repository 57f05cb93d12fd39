/*
 * Applies the minimal style on each way in: both constructors and, after the base's own step,
 * awakeFromNib.
 */
#include "Interface/TextField/MVSearchBar.h"

MVSearchBar::MVSearchBar() {
    buildUI();
}

MVSearchBar::MVSearchBar(const ui::Rect& frame) : ui::SearchBar(frame) {
    buildUI();
}

void MVSearchBar::awakeFromNib() {
    ui::SearchBar::awakeFromNib();
    buildUI();
}

void MVSearchBar::buildUI() {
    setSearchBarStyle(ui::SearchBarStyle::Minimal);
}
