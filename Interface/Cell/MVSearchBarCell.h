/*
 * Declares a fixed-height row that exposes its search bar, so that the owner can work with the bar
 * directly; the pointer is null until a layout has connected it.
 */
#pragma once

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/TextField/MVSearchBar.h"

// A row holding a search bar.
class MVSearchBarCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVSearchBarCell";
    static constexpr double kHeight = 45;

    static std::shared_ptr<MVSearchBarCell> cell();
    static double classCellHeight() { return kHeight; }

    MVSearchBarCell();
    void awakeFromNib() override;

    const std::shared_ptr<MVSearchBar>& searchBar() const { return searchBar_; }

private:
    void buildUI();

    std::shared_ptr<MVSearchBar> searchBar_;
};
