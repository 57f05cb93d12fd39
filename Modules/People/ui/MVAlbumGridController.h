#pragma once

#include "People/MVAlbumModel.h"

#include "Interface/Base/MVCustomCollectionViewController.h"
#include "MediaUI/MVPhotoBrowserHelper.h"

#include <memory>
#include <string>
#include <vector>

// What both album grids share: paging the album so the grid ends on a full block of 45 tiles, the square
// tiles, and the full-size viewer. Subclasses say how many tiles lead the photos.
class MVAlbumGridController : public MVCustomCollectionViewController {
public:
    static constexpr long kBlock = 45;
    static constexpr long kSmallestRest = 20;
    static constexpr double kFooterDelay = 0.1;

    // The page size for a grid of n tiles: up to the next multiple of 45, or a whole 45 when that would ask
    // for 25 photos or fewer.
    static long limitForTileCount(long tiles);

    void viewDidLoad() override;

    long limitForAlbum() const { return limitForTileCount(listCount()); }
    void getListAtFirst(bool first);
    // The photo a tile shows, none for a leading tile.
    std::shared_ptr<MVPhotoModel> photoWithIndexPath(ui::IndexPath indexPath) const;
    virtual long listCount() const = 0;

    long numberOfItemsInSection(ui::CollectionView& collectionView, long section) override;
    std::optional<ui::Size> sizeForItemAtIndexPath(ui::CollectionView& collectionView, ui::CollectionViewLayout& layout,
                                                   ui::IndexPath indexPath) override;
    std::optional<ui::EdgeInsets> insetForSectionAtIndex(ui::CollectionView& collectionView,
                                                         ui::CollectionViewLayout& layout, long section) override;
    std::optional<double> minimumLineSpacingForSectionAtIndex(ui::CollectionView& collectionView,
                                                              ui::CollectionViewLayout& layout, long section) override;
    std::optional<double> minimumInteritemSpacingForSectionAtIndex(ui::CollectionView& collectionView,
                                                                   ui::CollectionViewLayout& layout,
                                                                   long section) override;

    const std::shared_ptr<MVAlbumModel>& albumModel() const { return albumModel_; }
    const std::shared_ptr<MVPhotoBrowserHelper>& photoBrowserHelper() const { return photoBrowserHelper_; }

protected:
    // Tiles before photo 0.
    virtual long leadingTiles() const = 0;
    // The horizontal room the grid leaves beside its columns.
    virtual double gridGap() const = 0;
    void setAlbumModel(std::shared_ptr<MVAlbumModel> album) { albumModel_ = std::move(album); }
    void openPhotoViewerAtIndex(long photoIndex);
    void openPhotoViewerWithUrls(const std::vector<std::string>& urls, long start);
    long photoCount() const { return albumModel_ ? static_cast<long>(albumModel_->list().size()) : 0; }

private:
    void showFooterLater();

    std::shared_ptr<MVAlbumModel> albumModel_;
    std::shared_ptr<MVPhotoBrowserHelper> photoBrowserHelper_;
};
