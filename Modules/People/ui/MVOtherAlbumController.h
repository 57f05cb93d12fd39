/*
 * Extends the album grid with one extra tile ahead of the photos.
 */
#pragma once

#include "People/MVUserModel.h"
#include "PeopleUI/MVAlbumGridController.h"

#include <memory>

// Another person's album: their avatar, then their photos.
class MVOtherAlbumController : public MVAlbumGridController {
public:
    explicit MVOtherAlbumController(std::shared_ptr<MVUserModel> user);
    static std::shared_ptr<MVOtherAlbumController> initWithUser(std::shared_ptr<MVUserModel> user);

    void viewDidLoad() override;
    // The added 1 is the avatar tile and must match leadingTiles(): 20 photos make 21 tiles, and
    // an empty album still has one.
    long listCount() const override { return photoCount() + 1; }

    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                   ui::IndexPath indexPath) override;
    void didSelectItemAtIndexPath(ui::CollectionView& collectionView, ui::IndexPath indexPath) override;

    const std::shared_ptr<MVUserModel>& user() const { return user_; }

protected:
    long leadingTiles() const override { return 1; }
    double gridGap() const override;

private:
    // May be null; the code that reads it checks first.
    std::shared_ptr<MVUserModel> user_;
};
