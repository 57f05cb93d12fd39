/*
 * Declares the album grid with two modes that share one photo list. The flag isEdit_ drives
 * listCount and leadingTiles, which the grid uses to size itself and to tell photos from special
 * tiles, so the two must always agree: 5 photos give 7 tiles with 2 leading ones, or 5 with none
 * while editing. onEdit flips the flag, taps fill selecteArray_, and onDelete acts on it.
 */
#pragma once

#include "PeopleUI/MVAlbumGridController.h"
#include "PeopleUI/MVPeopleStyle.h"

#include "MediaUI/QBAssetsMultiSelectionViewController.h"
#include "ui/Button.h"
#include "ui/Toolbar.h"

#include <cstdint>
#include <memory>
#include <vector>

// The signed-in user's album: an add tile, the own avatar (tap to replace it) and the photos; picked photos
// go up one at a time, and an edit mode deletes a selection.
class MVMyAlbumController : public MVAlbumGridController, public QBAssetsMultiSelectionViewControllerDelegate {
public:
    // Upper limit for one visit to the picker, not for the album.
    static constexpr int kMaximumPick = 9;
    static constexpr double kToolbarHeight = 44;
    static constexpr ui::Color kDeleteColor = MVPeopleStyle::kDeleteAction;

    MVMyAlbumController();

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    long listCount() const override { return isEdit_ ? photoCount() : photoCount() + 2; }

    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                   ui::IndexPath indexPath) override;
    void didSelectItemAtIndexPath(ui::CollectionView& collectionView, ui::IndexPath indexPath) override;

    void onEdit();
    void onDelete();
    // Creates the bar on the first call, so a mere read has that effect too.
    const std::shared_ptr<ui::Toolbar>& toolbar();

    void assetsMultiSelectViewControllerWillCancel(QBAssetsMultiSelectionViewController& picker) override;
    void assetsMultiSelectViewControllerWillComplete(QBAssetsMultiSelectionViewController& picker,
                                                     const Assets& assets) override;

    bool isEdit() const { return isEdit_; }
    const std::vector<int64_t>& selecteArray() const { return selecteArray_; }
    const std::shared_ptr<ui::Button>& bnEdit() const { return bnEdit_; }
    const std::shared_ptr<ui::Button>& bnDelete() const { return bnDelete_; }

protected:
    long leadingTiles() const override { return isEdit_ ? 0 : 2; }
    double gridGap() const override;

private:
    void openPicker();
    void changeAvatar();
    void updateDeleteTitle();
    void changed();

    std::shared_ptr<ui::Button> bnEdit_;
    // Null until toolbar() has run, as is toolbar_.
    std::shared_ptr<ui::Button> bnDelete_;
    std::shared_ptr<ui::Toolbar> toolbar_;
    bool isEdit_ = false;
    // Photo ids in the order they were tapped, without duplicates; may hold the last session's ids
    // until edit mode is entered again.
    std::vector<int64_t> selecteArray_;
};
