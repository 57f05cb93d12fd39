/*
 * Wraps the installed home tab source and offers a banner carousel as the top cell. install starts
 * the banner store and puts the wrapper in place; from then on the overridden methods combine the
 * inner source's answers with those of the banner section. registerTopCells has to run on a
 * collection view before topCell dequeues the banner cell from it.
 */
#include "Home/MVHomeBannerTabSource.h"

#include "Home/MVBannerSection.h"

#include "platform/MainLoopChecker.h"

namespace {

constexpr const char* kBannerCellIdentifier = "MVBannerCollectionCell";

} // namespace

MVHomeBannerTabSource::MVHomeBannerTabSource(std::shared_ptr<MVHomeTabSource> inner)
    : MVForwardingHomeTabSource(std::move(inner)) {}

void MVHomeBannerTabSource::install() {
    MV_CHECK_MAIN_LOOP();
    // Made here, where the kids home starts: the store fetches at once and at every activation from then on.
    mv_banner_section::hasBanners();
    // Only the outermost source is checked, so a repeated install leaves an existing wrapper there
    // as it is.
    auto current = MVHomeTabSource::shared();
    if (std::dynamic_pointer_cast<MVHomeBannerTabSource>(current))
        return;
    MVHomeTabSource::setShared(std::make_shared<MVHomeBannerTabSource>(std::move(current)));
}

bool MVHomeBannerTabSource::hasBanners() {
    MV_CHECK_MAIN_LOOP();
    return inner_->hasBanners() || mv_banner_section::hasBanners();
}

void MVHomeBannerTabSource::registerTopCells(ui::CollectionView& collectionView) {
    MV_CHECK_MAIN_LOOP();
    inner_->registerTopCells(collectionView);
    const auto cellClass = mv_banner_section::cellClass();
    collectionView.registerClassForCellWithReuseIdentifier(cellClass.make, kBannerCellIdentifier);
}

std::shared_ptr<ui::CollectionViewCell>
MVHomeBannerTabSource::topCell(ui::CollectionView& collectionView, ui::IndexPath indexPath,
                               const std::shared_ptr<ui::ViewController>& host) {
    MV_CHECK_MAIN_LOOP();
    // The inner source also gets the call when there are no banners, so a top cell of its own
    // still appears.
    if (inner_->hasPurchase() || !mv_banner_section::hasBanners())
        return inner_->topCell(collectionView, indexPath, host);
    auto cell = collectionView.dequeueReusableCellWithReuseIdentifier(kBannerCellIdentifier, indexPath);
    if (cell)
        mv_banner_section::configureCell(*cell, host);
    return cell;
}
