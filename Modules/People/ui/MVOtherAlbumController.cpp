/*
 * Shows a grid whose tile 0 is the person's avatar and whose later tiles are the album's photos. A
 * tap rebuilds a list of full-size addresses in that same order and opens the viewer at the
 * matching position, shifting by one when there is no avatar to lead it.
 */
#include "PeopleUI/MVOtherAlbumController.h"

#include "PeopleUI/MVStudentPageTexts.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "MediaUI/MVPhotoCell.h"
#include "ui/Screen.h"

#include <algorithm>

MVOtherAlbumController::MVOtherAlbumController(std::shared_ptr<MVUserModel> user) : user_(std::move(user)) {
    // A null user is accepted and gives an album for id 0.
    setAlbumModel(MVAlbumModel::initWithUserId(user_ ? user_->mid : 0));
}

std::shared_ptr<MVOtherAlbumController> MVOtherAlbumController::initWithUser(std::shared_ptr<MVUserModel> user) {
    return std::make_shared<MVOtherAlbumController>(std::move(user));
}

void MVOtherAlbumController::viewDidLoad() {
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(student_page::localized("相册"));
    if (user_ && user_->identityType == 2)
        MVAnalyticsHelper::studentEvent("s_teacher_photo_page", "s_tag_页面进入");
    MVAlbumGridController::viewDidLoad();
}

double MVOtherAlbumController::gridGap() const {
    return ui::Screen::main().isPad() ? 10 : 6;
}

std::shared_ptr<ui::CollectionViewCell>
MVOtherAlbumController::cellForItemAtIndexPath(ui::CollectionView& collectionView, ui::IndexPath indexPath) {
    auto cell = collectionView.dequeueReusableCellWithReuseIdentifier("MVPhotoCell", indexPath);
    auto tile = std::dynamic_pointer_cast<MVPhotoCell>(cell);
    if (!tile)
        return cell;
    tile->setIsAvatar(false);
    tile->bnSelect()->setHidden(true);
    // Each path sets the address, even to nothing, so a reused tile does not keep its previous
    // picture.
    if (indexPath.row == 0) {
        tile->setUrl(user_ ? user_->avatarThumbUrl : std::nullopt);
    } else {
        auto photo = photoWithIndexPath(indexPath);
        tile->setUrl(photo ? photo->thumbUrl : std::nullopt);
    }
    return cell;
}

void MVOtherAlbumController::didSelectItemAtIndexPath(ui::CollectionView&, ui::IndexPath indexPath) {
    if (indexPath.row < 0 || indexPath.row >= listCount())
        return;
    std::vector<std::string> urls;
    const bool avatarLeads = user_ && user_->avatarOriUrl && !user_->avatarOriUrl->empty();
    if (avatarLeads)
        urls.push_back(*user_->avatarOriUrl);
    // A photo without a full-size address still adds an empty entry; skipping it would shift the
    // later photos and open the wrong one.
    for (const auto& photo : albumModel()->photos())
        urls.push_back(photo->oriUrl.value_or(""));
    // Reached with no photos and no full-size avatar; the avatar tile is still in the grid, but a
    // tap on it opens nothing.
    if (urls.empty())
        return;
    // Without a full-size avatar the avatar tile opens at the first photo.
    const long start = avatarLeads ? indexPath.row : std::max(0L, indexPath.row - 1);
    // With the avatar leading, row 2 opens entry 2, the second photo. Without it the photos start
    // at entry 0, so row 2 opens entry 1, the same photo.
    openPhotoViewerWithUrls(urls, start);
    if (user_ && user_->identityType == 2)
        MVAnalyticsHelper::studentEvent("s_teacher_photo_page", "s_tag_点击看大图");
}
