#pragma once

#include "Program/MVProgramModel.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "ui/CollectionView.h"
#include "ui/IndexPath.h"

#include <functional>
#include <memory>
#include <vector>

// The strip of album tiles inside a table row; it knows the row that holds it.
class MVProgramAlbumCollectionView : public ui::CollectionView {
public:
    using ui::CollectionView::CollectionView;

    ui::IndexPath indexPath() const { return indexPath_; }
    void setIndexPath(ui::IndexPath indexPath) { indexPath_ = indexPath; }

private:
    ui::IndexPath indexPath_{};
};

// A table row holding one still shelf of up to two album tiles (three on a pad), for pages that show a few albums
// (the discovery page). A tapped tile runs cellClicked, then opens the album page on the visible screen's navigation
// controller. Main run loop only.
class MVProgramAlbumTableViewCell : public MVTableViewCell,
                                    public ui::CollectionViewDataSource,
                                    public ui::CollectionViewDelegateFlowLayout {
public:
    static constexpr const char* kClassName = "MVProgramAlbumTableViewCell";

    static std::shared_ptr<MVProgramAlbumTableViewCell>
    initWithProgramAlbums(std::vector<std::shared_ptr<MVProgramAlbumModel>> programAlbums);
    MVProgramAlbumTableViewCell();
    ~MVProgramAlbumTableViewCell() override;

    void setProgramAlbumTableViewCellWithIndexPath(ui::IndexPath indexPath);

    const std::shared_ptr<MVProgramAlbumCollectionView>& programAlbumCollectionView() const {
        return programAlbumCollectionView_;
    }
    const std::vector<std::shared_ptr<MVProgramAlbumModel>>& programAlbums() const { return programAlbums_; }
    const std::function<void()>& cellClicked() const { return cellClicked_; }
    void setCellClicked(std::function<void()> block) { cellClicked_ = std::move(block); }

    void layoutSubviews() override;

    long numberOfItemsInSection(ui::CollectionView& collectionView, long section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                   ui::IndexPath indexPath) override;
    std::optional<ui::Size> sizeForItemAtIndexPath(ui::CollectionView& collectionView, ui::CollectionViewLayout& layout,
                                                   ui::IndexPath indexPath) override;
    std::optional<ui::EdgeInsets> insetForSectionAtIndex(ui::CollectionView& collectionView,
                                                         ui::CollectionViewLayout& layout, long section) override;
    std::optional<double> minimumLineSpacingForSectionAtIndex(ui::CollectionView& collectionView,
                                                              ui::CollectionViewLayout& layout, long section) override;
    std::optional<double> minimumInteritemSpacingForSectionAtIndex(ui::CollectionView& collectionView,
                                                                   ui::CollectionViewLayout& layout,
                                                                   long section) override;
    void didSelectItemAtIndexPath(ui::CollectionView& collectionView, ui::IndexPath indexPath) override;

private:
    void buildCollectionView();

    std::shared_ptr<MVProgramAlbumCollectionView> programAlbumCollectionView_;
    std::vector<std::shared_ptr<MVProgramAlbumModel>> programAlbums_;
    std::function<void()> cellClicked_;
};
