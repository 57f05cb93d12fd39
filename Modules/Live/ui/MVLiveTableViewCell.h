/*
 * Declares a table row that is its own collection view's data source and flow layout delegate. It
 * has to be made through initWithLives and then configured with an index path, which loads the
 * tiles.
 */
#pragma once

#include "LiveUI/MVLiveEnterCollectionView.h"

#include "Live/MVLiveModel.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "ui/CollectionView.h"

#include <functional>
#include <memory>
#include <vector>

// A table row holding one still strip of up to two live tiles (three on a pad). It keeps its own copy of the lives
// it was made with. A tapped tile opens the room of a broadcasting live, for anyone (its owner included), and the
// detail page of any other, on the visible screen's navigation controller.
class MVLiveTableViewCell : public MVTableViewCell,
                            public ui::CollectionViewDataSource,
                            public ui::CollectionViewDelegateFlowLayout {
public:
    static constexpr const char* kClassName = "MVLiveTableViewCell";

    // Takes the list by value and moves it into the row; the live objects themselves stay shared
    // with the caller.
    static std::shared_ptr<MVLiveTableViewCell> initWithLives(std::vector<std::shared_ptr<MVLiveModel>> lives);
    // Leaves the row without lives or a collection view; configuring or laying out such a row does
    // nothing to its tiles.
    MVLiveTableViewCell();
    ~MVLiveTableViewCell() override;

    // Call it again when the row's place or list kind changes: it reloads the tiles, which take
    // the flag as they are filled.
    void setLiveTableViewCellWithIndexPath(ui::IndexPath indexPath, bool isPlaybackList);
    void setLiveTableViewCellWithIndexPath(ui::IndexPath indexPath) {
        setLiveTableViewCellWithIndexPath(indexPath, false);
    }

    const std::shared_ptr<MVLiveEnterCollectionView>& liveEnterCollectionView() const {
        return liveEnterCollectionView_;
    }
    const std::vector<std::shared_ptr<MVLiveModel>>& lives() const { return lives_; }
    bool isPlaybackList() const { return isPlaybackList_; }
    const std::function<void()>& cellClicked() const { return cellClicked_; }
    // Replaces the earlier callback. It gets no argument, so it learns that a tile was tapped but
    // not which one.
    void setCellClicked(std::function<void()> block) { cellClicked_ = std::move(block); }

    void layoutSubviews() override;

    // The section is ignored, as the strip is treated as having a single one.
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
    // Needs the row to be owned by a shared pointer already, and lives_ to be filled.
    void buildCollectionView();

    // Null until buildCollectionView has run, which is why the methods that use it check first.
    std::shared_ptr<MVLiveEnterCollectionView> liveEnterCollectionView_;
    // Set once by initWithLives and not changed afterwards, so tile indexes keep matching it.
    // Other lives need another row.
    std::vector<std::shared_ptr<MVLiveModel>> lives_;
    bool isPlaybackList_ = false;
    std::function<void()> cellClicked_;
};
