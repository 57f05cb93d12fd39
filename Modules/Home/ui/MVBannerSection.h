#pragma once

#include "Interface/CollectionHolder/MVCollectionViewHolderItem.h"
#include "ui/CollectionViewCell.h"
#include "ui/Geometry.h"
#include "ui/ViewController.h"

#include <memory>

// The activity-banner row that the kids home puts above its teacher list: the cell class to register, its
// size, and the filling that shows the banner store's pictures and runs a tapped banner from the screen. The
// home rebuilds the row on kMVBannerManagerUpdateFinishNotification and leaves it out while there is no banner.
namespace mv_banner_section {

bool hasBanners();
MVCellClass cellClass();
ui::Size cellSize();
// Fills an MVBannerCollectionCell; the tap block holds the screen weakly.
void configureCell(ui::CollectionViewCell& cell, const std::shared_ptr<ui::ViewController>& viewController);
// A ready grid entry for an MVCollectionViewHolder.
MVCollectionViewHolderItemRef makeItem(const std::shared_ptr<ui::ViewController>& viewController);

} // namespace mv_banner_section
