/*
 * Shows the signed-in user's photos in a grid and lets the user add, view and delete them or
 * replace the avatar. One flag, isEdit_, switches the whole screen: outside edit mode rows 0 and 1
 * are the add and avatar tiles and photos start at row 2, in edit mode photos start at row 0 and
 * taps toggle ids in selecteArray_. Uploading and deleting both finish in changed(), which fetches
 * the list again and refreshes the profile. Network callbacks hold the screen weakly, so it may
 * close while a request runs.
 */
#include "PeopleUI/MVMyAlbumController.h"

#include "People/MVFailureText.h"
#include "People/MVProfileManager.h"
#include "PeopleUI/MVStudentPageTexts.h"

#include "Account/MVAccountManager.h"
#include "Analytics/MVAnalyticsHelper.h"
#include "Base/Services/QBAccountService.h"
#include "Interface/Alert/MVAlertViewHelper.h"
#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"
#include "Interface/Utils/MVUtilsScreen.h"
#include "MediaUI/MVPhotoCell.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/BarButtonItem.h"
#include "ui/Font.h"
#include "ui/Screen.h"

#include <algorithm>

using student_page::format;
using student_page::localized;

namespace {

const char* const kStudentPage = "s_my_photo_page";
const char* const kTeacherPage = "t_my_photo_page";

// Called after photos were added or removed, so that the own profile is fetched again as well.
void refreshOwnProfile() {
    if (auto profile = MVProfileManager::sharedManager())
        profile->updateProfile();
}

} // namespace

// The user id is read once, here, so the album stays with the account that was signed in when the
// screen was made.
MVMyAlbumController::MVMyAlbumController() {
    setAlbumModel(MVAlbumModel::initWithUserId(QBAccountService::shared()->mid()));
}

void MVMyAlbumController::viewDidLoad() {
    using Bar = UIViewControllerCustomNavigationBar;
    Bar::qb_navigationItem(*this)->setTitle(localized("我的相册"));
    auto weak = weakFrom(this);
    auto item = Bar::setRightBarButtonItemWithText(*this, localized("编辑"),
                                                   QBSkin::sharedManager()->colorForKey("nav_item_black"),
                                                   platform::weakCall(weak, &MVMyAlbumController::onEdit));
    // Null if no bar item came back or its custom view is no button; for that reason onEdit checks
    // bnEdit_ before each use.
    bnEdit_ = item ? std::dynamic_pointer_cast<ui::Button>(item->customView()) : nullptr;
    MVAnalyticsHelper::studentEvent(kStudentPage, "s_tag_页面进入");
    MVAnalyticsHelper::teacherEvent(kTeacherPage, "t_tag_页面进入");
    MVAlbumGridController::viewDidLoad();
}

void MVMyAlbumController::viewDidLayoutSubviews() {
    MVAlbumGridController::viewDidLayoutSubviews();
    // The toolbar is made on first use, so early layout passes find none. toolbar() asks for a new
    // pass after adding it, and that is where it gets its frame at the bottom edge.
    if (toolbar_) {
        const auto bounds = view()->bounds();
        toolbar_->setFrame({0, bounds.size.height - kToolbarHeight, bounds.size.width, kToolbarHeight});
    }
}

double MVMyAlbumController::gridGap() const {
    return ui::Screen::main().isPad() ? 8 : 4;
}

std::shared_ptr<ui::CollectionViewCell> MVMyAlbumController::cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                                    ui::IndexPath indexPath) {
    auto cell = collectionView.dequeueReusableCellWithReuseIdentifier("MVPhotoCell", indexPath);
    auto tile = std::dynamic_pointer_cast<MVPhotoCell>(cell);
    if (!tile)
        return cell;
    // Cells are reused between all three kinds of tile, so the avatar mark and the select button
    // are reset before the kind is chosen.
    tile->setIsAvatar(false);
    tile->bnSelect()->setHidden(!isEdit_);
    if (isEdit_) {
        auto skin = QBSkin::sharedManager();
        tile->bnSelect()->setImage(skin->imageForKey("icon_photo_select"), ui::ControlStateNormal);
        tile->bnSelect()->setImage(skin->imageForKey("icon_photo_select_hl"), ui::ControlStateSelected);
    }
    // With two photos, normal mode has rows 0 to 3: add, avatar, photo 0, photo 1. In edit mode
    // the same photos are rows 0 and 1, so both special cases must test isEdit_ too.
    if (!isEdit_ && indexPath.row == 0) {
        tile->setUrl(std::nullopt);
        tile->setImage(QBSkin::sharedManager()->imageForKey("icon_add_photo"));
        return cell;
    }
    // A reused add tile must not lend its picture to a photo or the avatar.
    if (tile->image())
        tile->setImage(nullptr);
    if (!isEdit_ && indexPath.row == 1) {
        auto account = MVAccountManager::sharedManager();
        tile->setUrl(account ? account->avatarThumbUrl() : std::nullopt);
        tile->setIsAvatar(true);
        return cell;
    }
    auto photo = photoWithIndexPath(indexPath);
    tile->setUrl(photo ? photo->thumbUrl : std::nullopt);
    // Selection is matched by photo id and not by row, so it holds when cells are reused or
    // reloaded. Outside edit mode old ids may still be in the array, but the button is hidden.
    tile->bnSelect()->setSelected(photo && std::find(selecteArray_.begin(), selecteArray_.end(), photo->photoId) !=
                                               selecteArray_.end());
    return cell;
}

void MVMyAlbumController::didSelectItemAtIndexPath(ui::CollectionView& collectionView, ui::IndexPath indexPath) {
    // Drops a tap on a row that the present mode does not have.
    if (indexPath.row < 0 || indexPath.row >= listCount())
        return;
    if (isEdit_) {
        auto photo = photoWithIndexPath(indexPath);
        if (!photo)
            return;
        // A second tap on the same photo takes it out again, so an id is in the array at most
        // once.
        auto at = std::find(selecteArray_.begin(), selecteArray_.end(), photo->photoId);
        if (at == selecteArray_.end())
            selecteArray_.push_back(photo->photoId);
        else
            selecteArray_.erase(at);
        updateDeleteTitle();
        // Only the tapped tile changes its look, so the rest of the grid is left alone.
        collectionView.reloadItemsAtIndexPaths({indexPath});
        return;
    }
    if (indexPath.row == 0) {
        openPicker();
        return;
    }
    if (indexPath.row == 1) {
        changeAvatar();
        return;
    }
    // Takes off the add and avatar tiles: row 2 opens photo 0, row 5 opens photo 3.
    openPhotoViewerAtIndex(indexPath.row - 2);
}

void MVMyAlbumController::openPicker() {
    auto picker = QBAssetsMultiSelectionViewController::initWithMaximumSelectCount(kMaximumPick);
    picker->setDelegate(sharedFrom(this));
    picker->setBigImageFinishTitle(localized("确定"));
    presentViewController(std::make_shared<MVNavigationController>(picker), true);
    MVAnalyticsHelper::studentEvent(kStudentPage, "s_tag_点击“+”");
    MVAnalyticsHelper::teacherEvent(kTeacherPage, "t_tag_点击“+”");
}

void MVMyAlbumController::changeAvatar() {
    MVAnalyticsHelper::teacherEvent(kTeacherPage, "t_tag_点击编辑头像");
    auto weak = weakFrom(this);
    MVUtilsScreen::pickSquarePhotoWithSelectedBlock(
        [weak](const ui::ImageRef& image) {
            auto account = MVAccountManager::sharedManager();
            auto jpeg = image ? image->jpegData(0.5) : std::nullopt;
            // Checked before the hud goes up, so a missing account, a cancelled pick or an image
            // that gives no JPEG leaves no hud behind.
            if (!account || !jpeg)
                return;
            QBHub::showHubOnWindow();
            account->uploadAvatar(
                *jpeg,
                [weak] {
                    // Hud and toast belong to the window and are handled first, even if the album
                    // is gone; only the grid reload, which shows the new avatar, needs the screen.
                    QBHub::hideHud();
                    QBToast::showText(localized("修改成功"));
                    if (auto self = weak.lock())
                        self->collectionView()->reloadData();
                },
                MVRequestWithHud::failure(nullptr, failureText));
        },
        nullptr);
}

void MVMyAlbumController::assetsMultiSelectViewControllerWillCancel(QBAssetsMultiSelectionViewController& picker) {
    picker.dismissViewControllerAnimated(true);
}

void MVMyAlbumController::assetsMultiSelectViewControllerWillComplete(QBAssetsMultiSelectionViewController& picker,
                                                                      const Assets& assets) {
    QBHub::showHubOnWindow();
    const std::string total = std::to_string(assets.size());
    auto weak = weakFrom(this);
    // The picker stays up during the upload and may be gone by the end, so it is held weakly and
    // dismissed only if it still exists. Success and failure share this step.
    std::weak_ptr<ui::ViewController> weakPicker = sharedFrom(&picker);
    auto dismissPicker = [weakPicker] {
        if (auto shown = weakPicker.lock())
            shown->dismissViewControllerAnimated(true);
    };
    MVAlbumModel::uploadPhotosWithAssetArray(
        assets,
        [total](int64_t uploaded) {
            // The count passed in is taken as photos already done, so 0 of 3 reads "上传照片(1/3)".
            QBHub::setCaption(format("上传照片(%@/%@)", {std::to_string(uploaded + 1), total}));
        },
        [weak, dismissPicker](const MVAlbumModel::Photos&) {
            QBHub::hideHud();
            dismissPicker();
            if (auto self = weak.lock())
                self->changed();
        },
        MVRequestWithHud::failure([dismissPicker](const QBError&) { dismissPicker(); }, failureText));
}

void MVMyAlbumController::changed() {
    getListAtFirst(true);
    refreshOwnProfile();
}

// Builds toolbar and delete button together on the first call and returns the same ones later. It
// adds to view(), so it belongs after the view exists.
const std::shared_ptr<ui::Toolbar>& MVMyAlbumController::toolbar() {
    if (toolbar_)
        return toolbar_;
    toolbar_ = ui::View::create<ui::Toolbar>();
    toolbar_->setBarTintColor(ui::Color::whiteColor());
    toolbar_->setTranslucent(false);
    bnDelete_ = ui::View::create<ui::Button>();
    bnDelete_->titleLabel()->setFont(ui::Font::systemFontOfSize(17));
    bnDelete_->setTitleColor(kDeleteColor, ui::ControlStateNormal);
    // A weak capture, because the screen owns the button and the button owns this action; a strong
    // one would be a cycle that keeps both alive.
    bnDelete_->addAction(
        [weak = weakFrom(this)](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock())
                self->onDelete();
        },
        ui::ControlEventTouchUpInside);
    toolbar_->setItems({ui::BarButtonItem::flexibleSpace(), ui::BarButtonItem::withCustomView(bnDelete_),
                        ui::BarButtonItem::flexibleSpace()});
    toolbar_->setHidden(true);
    view()->addSubview(toolbar_);
    view()->setNeedsLayout();
    return toolbar_;
}

void MVMyAlbumController::updateDeleteTitle() {
    // Called for its side effect: bnDelete_ is null until the toolbar has been built.
    toolbar();
    // Three picked photos give "删除(3)"; the button is then resized because its width follows the
    // count.
    bnDelete_->setTitle(format("%@(%@)", {localized("删除"), std::to_string(selecteArray_.size())}),
                        ui::ControlStateNormal);
    bnDelete_->sizeToFit();
    toolbar_->setNeedsLayout();
}

void MVMyAlbumController::onEdit() {
    isEdit_ = !isEdit_;
    auto bar = toolbar();
    if (isEdit_) {
        // The array is cleared on entering and not on leaving, so each edit session starts with
        // nothing picked whatever the last one left.
        selecteArray_.clear();
        if (bnEdit_)
            bnEdit_->setTitle(localized("取消"), ui::ControlStateNormal);
        bar->setHidden(false);
        // The bottom inset equals the toolbar's height, so the last row can scroll clear of it;
        // leaving edit mode takes it back to 0.
        collectionView()->setContentInset({kTopInset, 0, kToolbarHeight, 0});
        collectionView()->setScrollIndicatorInsets({kTopInset, 0, kToolbarHeight, 0});
        updateDeleteTitle();
    } else {
        if (bnEdit_)
            bnEdit_->setTitle(localized("编辑"), ui::ControlStateNormal);
        bar->setHidden(true);
        collectionView()->setContentInset({kTopInset, 0, 0, 0});
        collectionView()->setScrollIndicatorInsets({kTopInset, 0, 0, 0});
    }
    if (bnEdit_)
        bnEdit_->sizeToFit();
    view()->setNeedsLayout();
    // The mode changes both the number of tiles and what each row stands for, so the grid must be
    // reloaded in full.
    collectionView()->reloadData();
}

void MVMyAlbumController::onDelete() {
    if (selecteArray_.empty()) {
        QBToast::showText(localized("请选择要删除的照片"));
        return;
    }
    auto weak = weakFrom(this);
    MVAlertViewHelper::alertViewWithTitle(localized("删除所有选中照片？"), "", localized("取消"), localized("删除"),
                                          nullptr, [weak] {
                                              auto self = weak.lock();
                                              if (!self)
                                                  return;
                                              QBHub::showHubOnWindow();
                                              // The ids are read when the user confirms, not when
                                              // the alert opens.
                                              MVAlbumModel::deletePhotosWithIds(
                                                  self->selecteArray_,
                                                  [weak] {
                                                      QBHub::hideHud();
                                                      auto screen = weak.lock();
                                                      if (!screen)
                                                          return;
                                                      // onEdit toggles, so it may only be called while
                                                      // still editing; if the user left edit mode during
                                                      // the request, a plain call would switch it on
                                                      // again. Leaving comes before changed(), so the
                                                      // fresh list is asked for in normal mode.
                                                      if (screen->isEdit_)
                                                          screen->onEdit();
                                                      screen->changed();
                                                  },
                                                  MVRequestWithHud::failure(nullptr, failureText));
                                          });
}
