#pragma once

#include "Discovery/MVHomeTabSource.h"

#include <memory>

// The home tabs' source with the activity banners added: the kids tab's top shows the banner store's carousel
// when there is no course purchase to show. Everything else goes to the source installed before it, so a
// subsystem that installed its part keeps it. Main run loop only.
class MVHomeBannerTabSource : public MVForwardingHomeTabSource {
public:
    explicit MVHomeBannerTabSource(std::shared_ptr<MVHomeTabSource> inner);

    // Wraps the installed source once and makes the banner store, which fetches the banners at once.
    static void install();

    // The banner part.
    bool hasBanners() override;
    void registerTopCells(ui::CollectionView& collectionView) override;
    // The purchase's cell while there is one, else the banner carousel; its taps run the banner from the host.
    std::shared_ptr<ui::CollectionViewCell> topCell(ui::CollectionView& collectionView, ui::IndexPath indexPath,
                                                    const std::shared_ptr<ui::ViewController>& host) override;
};
