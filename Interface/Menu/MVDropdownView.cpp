/*
 * Builds a menu panel from a stretched background image with a table of texts over it, both sized
 * from the number of items. The constructor lays out the views, and didAttach later connects the
 * table to this object. A tap records the row, redraws and tells the delegate, but leaves the menu
 * on screen.
 */
#include "Interface/Menu/MVDropdownView.h"

#include "Base/QBAdditions/QBColorAdditions.h"
#include "Interface/Cell/MVHeaderTitleTableViewCell.h"
#include "Interface/Skin/QBSkin.h"
#include "platform/SharedFrom.h"

// Index -1 and no colour mean that every row is drawn in kTextColor.
MVDropdownView::MVDropdownView(std::vector<std::string> items, const ui::Rect& frame,
                               const std::shared_ptr<MVDropdownViewDelegate>& delegate)
    : MVDropdownView(std::move(items), -1, std::nullopt, frame, delegate) {}

MVDropdownView::MVDropdownView(std::vector<std::string> items, int64_t selectIndex,
                               std::optional<ui::Color> selectColor, const ui::Rect& frame,
                               const std::shared_ptr<MVDropdownViewDelegate>& delegate)
    : items_(std::move(items)), selectIndex_(selectIndex), selectColor_(selectColor), delegate_(delegate) {
    // The base gets the same object for its pop-up events; delegate_ keeps it weakly under its own
    // type for the row choice.
    setPopViewDelegate(delegate);
    auto content = popView();
    const double height = heightForRows(items_.size());
    content->setFrame({frame.origin.x, frame.origin.y, frame.size.width, height});
    content->setBackgroundColor(ui::Color::clearColor());
    setMaskColor(ui::Color::clearColor());

    // The panel's corners and its arrow (top right) keep their size; the rest stretches.
    auto background = QBSkin::sharedManager()->imageForKey("dropdown_bg");
    if (background)
        background = background->resizableWithCapInsets(ui::EdgeInsets{12, 8, 8, 22});
    imageView_ = ui::View::create<ui::ImageView>(background);
    imageView_->setFrame(content->bounds());
    imageView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    content->addSubview(imageView_);

    // For 3 rows the panel is 148 high and the table 148 - 12 - 5 = 131, one point less than the
    // rows' 132, so clipping cuts the last row's bottom point.
    tableView_ = ui::View::create<ui::TableView>(
        ui::Rect{kSideInset, kTopInset, frame.size.width - 2 * kSideInset, height - kTopInset - kBottomInset},
        ui::TableViewStyle::Plain);
    tableView_->setBackgroundColor(ui::Color::clearColor());
    // An empty footer keeps a plain table from drawing separators for empty rows below the last
    // item.
    tableView_->setTableFooterView(ui::View::create());
    tableView_->setScrollEnabled(false);
    tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::SingleLine);
    tableView_->layer().setCornerRadius(4);
    tableView_->setClipsToBounds(true);
    tableView_->registerNibForCellReuseIdentifier([] { return MVHeaderTitleTableViewCell::cell(); },
                                                  MVHeaderTitleTableViewCell::kClassName);
    // Added after the image view, so the rows lie above the background.
    content->addSubview(tableView_);
}

double MVDropdownView::heightForRows(size_t rows) {
    // One row gives 44 - 1 + 12 + 5 = 60, three rows give 148.
    return kRowHeight * static_cast<double>(rows) - 1 + kTopInset + kBottomInset;
}

// The table is connected here because a shared pointer to this object cannot be had while its
// constructor runs.
void MVDropdownView::didAttach() {
    auto self = sharedFrom(this);
    tableView_->setDataSource(self);
    tableView_->setDelegate(self);
}

long MVDropdownView::numberOfRowsInSection(ui::TableView&, long) {
    return static_cast<long>(items_.size());
}

std::shared_ptr<ui::TableViewCell> MVDropdownView::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                         ui::IndexPath indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(MVHeaderTitleTableViewCell::kClassName, indexPath);
    cell->setSeparatorInset(ui::EdgeInsets{0, 15, 0, 15});
    const long row = indexPath.row;
    auto& label = cell->textLabel();
    label->setFont(ui::Font::systemFontOfSize(15));
    const ui::Color normal = kTextColor;
    // Needs both a colour and a matching row: with selectIndex_ 1 but no colour, row 1 looks like
    // the others. Reused cells get their colour set again either way.
    label->setTextColor(selectColor_ && row == selectIndex_ ? *selectColor_ : normal);
    label->setText(row >= 0 && static_cast<size_t>(row) < items_.size() ? items_[static_cast<size_t>(row)] : "");
    if (auto titleCell = std::dynamic_pointer_cast<QBTableViewCell>(cell)) {
        titleCell->setEnableHighlighted(true);
        titleCell->setContentViewHighlightedColor(kHighlightColor);
    }
    return cell;
}

std::optional<double> MVDropdownView::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    return kRowHeight;
}

void MVDropdownView::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    // Keeps the menu alive to the end of the call, as the delegate may drop the last reference to
    // it.
    auto keep = shared_from_this();
    selectIndex_ = indexPath.row;
    tableView.reloadData();
    // If the delegate is gone, the choice is still kept in selectIndex_ and nobody is told.
    if (auto delegate = delegate_.lock())
        delegate->dropdownViewDidSelectRowAtIndex(*this, static_cast<unsigned long>(indexPath.row));
}
