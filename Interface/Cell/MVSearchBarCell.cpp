/*
 * Builds a row that a search bar fills from edge to edge. cell() loads it through the layout
 * builder, which connects the bar to the outlet bound in the constructor, and awakeFromNib() then
 * sets the placeholder and turns off lines and highlighting.
 */
#include "Interface/Cell/MVSearchBarCell.h"

#include "Interface/Cell/MVCellLayout.h"
#include "platform/StringTable.h"

namespace {

std::vector<ui::ViewRef> buildSearchBarCellLayout(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    auto cell = row<MVSearchBarCell>(MVSearchBarCell::kHeight);
    const auto& content = cell->contentView();
    auto bar = ui::View::create<MVSearchBar>();
    add(content, bar);
    pin(bar, A::Left, content, A::Left);
    pin(bar, A::Right, content, A::Right);
    pin(bar, A::Top, content, A::Top);
    pin(bar, A::Bottom, content, A::Bottom);
    context.connectOutlet(*cell, "searchBar", bar);
    return {cell};
}

} // namespace

std::shared_ptr<MVSearchBarCell> MVSearchBarCell::cell() {
    return MVCellLayout::load<MVSearchBarCell>(kClassName, buildSearchBarCellLayout);
}

MVSearchBarCell::MVSearchBarCell() {
    bindOutlet("searchBar", searchBar_);
}

void MVSearchBarCell::awakeFromNib() {
    MVTableViewCell::awakeFromNib();
    buildUI();
}

void MVSearchBarCell::buildUI() {
    setSeparatorsHidden(true);
    // The bar is null until the outlet is connected. The placeholder is looked up in the string
    // table when this runs, so a later language change does not reach it.
    if (searchBar_)
        searchBar_->setPlaceholder(platform::StringTable::shared().localizedString("搜索"));
    setEnableHighlighted(false);
}
