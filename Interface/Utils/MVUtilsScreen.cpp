/*
 * Dresses table and scroll views in the application's look, builds small header, footer and
 * search-bar views, and leads the user through access requests and photo picking. The photo path
 * runs in steps: a sheet offers camera or album, the choice asks for its access, a granted access
 * opens the picker, and the picker's bytes are decoded before a caller's block hears of them. A
 * refusal leaves that path and ends in the shared tip. Everything is passed along in closures,
 * since no state is kept between calls, and the public functions check that they run on the main
 * loop.
 */
#include "Interface/Utils/MVUtilsScreen.h"

#include "Base/Device/QBDevice.h"
#include "Base/QBAdditions/QBColorAdditions.h"
#include "Interface/ActionSheet/QBActionSheetHelper.h"
#include "Interface/ActionSheet/QBActionSheetItem.h"
#include "Interface/Alert/MVAlertViewHelper.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"
#include "Interface/Toast/QBToast.h"
#include "platform/Application.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/kits/ImagePicker.h"
#include "platform/kits/Permissions.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Animation.h"
#include "ui/BarButtonItem.h"
#include "ui/ImageView.h"
#include "ui/Nib.h"
#include "ui/PullToRefresh.h"
#include "ui/Screen.h"
#include "ui/TableViewCell.h"

#include <numbers>
#include <spdlog/spdlog.h>

namespace {

using platform::localized;

// Asks for the kind and runs the handler when granted, else shows the refusal tip.
void requestAccess(platform::PermissionKind kind, const std::string& refusedText,
                   MVUtilsScreen::SuccessHandler successHandler) {
    // The text is copied into the closure because the callers pass a constant that becomes a
    // temporary string, and that temporary ends with the call. The closure therefore stays valid
    // whenever the answer comes.
    platform::Permissions::shared()->requestAccess(
        kind, [refusedText, successHandler = std::move(successHandler)](platform::PermissionStatus status) {
            // Every status other than Authorized falls through to the tip, so an undecided or
            // restricted answer is treated like a refusal.
            if (status == platform::PermissionStatus::Authorized) {
                if (successHandler)
                    successHandler();
                return;
            }
            MVUtilsScreen::noPermissionTipWithText(localized(refusedText));
        });
}

// Hands the picker's photo to the selected block, or runs the cancel block when there is none.
platform::ImagePicker::Completion deliverTo(MVUtilsScreen::SelectedBlock selectedBlock,
                                            MVUtilsScreen::CancelBlock cancelBlock) {
    return [selectedBlock = std::move(selectedBlock),
            cancelBlock = std::move(cancelBlock)](std::optional<std::string> imageData) {
        ui::ImageRef image;
        if (imageData) {
            image = ui::Image::decode(*imageData);
            // Unreadable bytes count as nothing picked, so the caller is not left waiting.
            if (!image)
                spdlog::warn("MVUtilsScreen: the picked photo could not be read ({} bytes)", imageData->size());
        }
        // At most one of the two blocks runs. No data and undecodable data both leave the image
        // empty and lead to the cancel block, and a block the caller left empty is skipped.
        if (image) {
            if (selectedBlock)
                selectedBlock(image);
        } else if (cancelBlock) {
            cancelBlock();
        }
    };
}

// The camera-or-album sheet; each choice asks for its access first, then picks with the request of its source.
void showPhotoSheet(platform::ImagePickRequest cameraRequest, platform::ImagePickRequest albumRequest,
                    MVUtilsScreen::SelectedBlock selectedBlock, MVUtilsScreen::CancelBlock cancelBlock) {
    // Both choices need the same two blocks, so each closure keeps its own copies. The picker's
    // completion is built only inside the success handler, which is why a refused access never
    // reaches the cancel block.
    auto takePhoto = [cameraRequest, selectedBlock, cancelBlock] {
        MVUtilsScreen::requestAccessForCameraWithSuccessHandler([cameraRequest, selectedBlock, cancelBlock] {
            platform::ImagePicker::shared()->pickImage(cameraRequest, deliverTo(selectedBlock, cancelBlock));
        });
    };
    auto chooseFromAlbum = [albumRequest, selectedBlock, cancelBlock] {
        MVUtilsScreen::requestAccessForAlbumWithSuccessHandler([albumRequest, selectedBlock, cancelBlock] {
            platform::ImagePicker::shared()->pickImage(albumRequest, deliverTo(selectedBlock, cancelBlock));
        });
    };
    QBActionSheetHelper::actionSheetWithTitle(
        "", {QBActionSheetItem::itemNormalWithTitle(localized("拍照"), std::move(takePhoto)),
             QBActionSheetItem::itemNormalWithTitle(localized("从手机相册选择"), std::move(chooseFromAlbum)),
             QBActionSheetItem::itemCancelWithTitle(localized("取消"))})
        ->show();
}

} // namespace

void MVUtilsScreen::configTableView(ui::TableView& tableView) {
    MV_CHECK_MAIN_LOOP();
    tableView.setBackgroundColor(QBSkin::sharedManager()->colorForKey("view_background"));
    tableView.setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
}

void MVUtilsScreen::configPullToRefreshViewWithScrollView(ui::ScrollView& scrollView) {
    MV_CHECK_MAIN_LOOP();
    auto refreshView = ui::PullToRefreshView::of(scrollView);
    if (!refreshView) {
        spdlog::warn("MVUtilsScreen: the scroll view carries no pull-to-refresh view");
        return;
    }
    auto image = QBSkin::sharedManager()->imageForKey(kLoadingImageName);
    auto imageView = ui::View::create<ui::ImageView>(image);
    // Without a picture the view has no size to take over, so it gets 30 by 30. This must come
    // before the container is made, because the container copies these bounds.
    if (!image)
        imageView->setFrame({0, 0, kLoadingImageSide, kLoadingImageSide});
    auto container = ui::View::create(imageView->bounds());
    container->setBackgroundColor(ui::Color::clearColor());
    container->addSubview(imageView);
    refreshView->setCustomViewForAllStates(container);

    // The handler holds the image view weakly so that it does not keep the view alive by itself.
    // Once the view is gone the handler simply does nothing.
    std::weak_ptr<ui::ImageView> weakImageView = imageView;
    refreshView->setScrollHandler(
        [weakImageView](ui::ScrollView& scrolled, ui::PullToRefreshState state, double fraction) {
            auto fish = weakImageView.lock();
            if (!fish)
                return;
            auto& layer = fish->layer();
            // Dragging wins over loading: a finger on the list during a load stops the spin and
            // hands the angle back to the pull.
            if (state != ui::PullToRefreshState::Loading || scrolled.isDragging()) {
                // The fish follows the finger: a quarter turn at the trigger point.
                layer.removeAnimationForKey(kRotateAnimationKey);
                // The angle grows in proportion to the pull: a fraction of 0.5 gives 45 degrees
                // and 1 gives 90. Nothing limits it here, so a fraction of 2 turns the fish upside
                // down.
                fish->setTransform(ui::AffineTransform::makeRotation(fraction * std::numbers::pi / 2));
                return;
            }
            if (layer.animationForKey(kRotateAnimationKey))
                return; // already spinning; a second spin would double the speed
            // The angle left by the pull is cleared first, so that the spin to 2π, which is given
            // no start value, makes one whole turn from upright.
            fish->setTransform(ui::AffineTransform::identity());
            auto spin = ui::Animation::basic("transform.rotation.z");
            spin->toValue = 2 * std::numbers::pi;
            // One turn a second at an even pace. Linear timing matters because easing would make
            // the fish slow down visibly at the seam between two turns.
            spin->duration = 1.0;
            spin->timingFunction = ui::TimingFunction::Linear;
            spin->repeatCount = ui::Animation::kRepeatForever;
            spin->cumulative = true;
            spin->removedOnCompletion = false;
            spin->fillMode = ui::FillMode::Forwards;
            layer.addAnimation(spin, kRotateAnimationKey);
        });
}

void MVUtilsScreen::tableView(ui::TableView& tableView, const std::vector<std::string>& cellClassNames) {
    MV_CHECK_MAIN_LOOP();
    // The closure copies the name because the loop's reference may not outlive the call. The same
    // string names the layout and the reuse identifier, so cells must be dequeued under exactly
    // this name.
    for (const auto& name : cellClassNames)
        tableView.registerNibForCellReuseIdentifier([name] { return ui::Nib::loadFirst<ui::TableViewCell>(name); },
                                                    name);
}

std::shared_ptr<ui::View> MVUtilsScreen::tableHeaderViewForActivityIndicatorWithheight(double height) {
    MV_CHECK_MAIN_LOOP();
    const double width = ui::Screen::main().size().width;
    auto header = ui::View::create(ui::Rect{0, 0, width, height});
    header->setBackgroundColor(ui::Color::clearColor());
    auto indicator = ui::View::create<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Gray);
    // Centres the square by halving the space left over: a width of 375 and a height of 100 give x
    // = 143.5 and y = 6. A height under 88 makes y negative, for example -14 for 60, and the
    // indicator then reaches beyond the header equally above and below.
    indicator->setFrame({(width - kActivityIndicatorSide) / 2, (height - kActivityIndicatorSide) / 2,
                         kActivityIndicatorSide, kActivityIndicatorSide});
    indicator->setHidesWhenStopped(true);
    indicator->startAnimating();
    header->addSubview(indicator);
    return header;
}

std::shared_ptr<ui::Label> MVUtilsScreen::tableFooterViewWithString(const std::string& text, double height) {
    MV_CHECK_MAIN_LOOP();
    auto label = ui::View::create<ui::Label>(ui::Rect{0, 0, ui::Screen::main().size().width, height});
    label->setBackgroundColor(ui::Color::clearColor());
    label->setTextColor(kFooterTextColor);
    label->setFont(UIFontEnlargedFontSize::systemFontOfSize(kFooterFontSize));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setText(text);
    return label;
}

std::shared_ptr<MVSearchBar>
MVUtilsScreen::setSearchBarWithPlaceHolder(const std::string& placeHolder,
                                           const std::shared_ptr<ui::ViewController>& delegateViewController) {
    MV_CHECK_MAIN_LOOP();
    const double screenWidth = ui::Screen::main().size().width;
    // The widest phone leaves a little more room for the bar's left items.
    const double width = screenWidth - (screenWidth == 414 ? 75 : 60);
    auto searchBar = ui::View::create<MVSearchBar>(ui::Rect{0, 0, width, kSearchBarHeight});
    searchBar->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleRightMargin);
    // The cast yields null for a controller that is not a search-bar delegate, and for a null
    // controller, so the bar then simply has no delegate.
    searchBar->setDelegate(std::dynamic_pointer_cast<ui::SearchBarDelegate>(delegateViewController));
    searchBar->setPlaceholder(placeHolder);
    // Without a controller, or without a navigation item, the bar is still built and returned, and
    // placing it is left to the caller.
    if (delegateViewController) {
        if (auto item = UIViewControllerCustomNavigationBar::qb_navigationItem(*delegateViewController))
            item->setRightBarButtonItems(
                {ui::BarButtonItem::fixedSpace(-6), ui::BarButtonItem::withCustomView(searchBar)});
    }
    return searchBar;
}

void MVUtilsScreen::noPermissionTipWithText(const std::string& text) {
    MV_CHECK_MAIN_LOOP();
    // The link to the application's own settings page exists from system version 8 on, so earlier
    // versions can only be told the text. Version 8 itself already gets the alert.
    if (QBDevice::systemVersion() < 8) {
        QBToast::showText(text);
        return;
    }
    // The text is shown as it comes, so callers must localize it first, as requestAccess does.
    // Only the button titles are localized here.
    MVAlertViewHelper::alertViewWithTitle(text, "", localized("取消"), localized("去设置"), nullptr, [] {
        platform::Application::shared().openURL(platform::kOpenSettingsURLString);
    });
}

void MVUtilsScreen::requestAccessForCameraWithSuccessHandler(SuccessHandler successHandler) {
    MV_CHECK_MAIN_LOOP();
    // The refusal text is passed as a localization key and is looked up only when access is
    // refused.
    requestAccess(platform::PermissionKind::Camera, kCameraRefusedText, std::move(successHandler));
}

void MVUtilsScreen::requestAccessForAlbumWithSuccessHandler(SuccessHandler successHandler) {
    MV_CHECK_MAIN_LOOP();
    requestAccess(platform::PermissionKind::PhotoLibrary, kAlbumRefusedText, std::move(successHandler));
}

void MVUtilsScreen::requestAccessForMicrophoneWithSuccessHandler(SuccessHandler successHandler) {
    MV_CHECK_MAIN_LOOP();
    requestAccess(platform::PermissionKind::Microphone, kMicrophoneRefusedText, std::move(successHandler));
}

void MVUtilsScreen::pickSquarePhotoWithSelectedBlock(SelectedBlock selectedBlock, CancelBlock cancelBlock) {
    MV_CHECK_MAIN_LOOP();
    // Camera and album get the same settings, square editing and no crop size, so the result has
    // the same shape whichever source the user chooses.
    showPhotoSheet({platform::ImagePickerSourceType::Camera, true, {}},
                   {platform::ImagePickerSourceType::PhotoLibrary, true, {}}, std::move(selectedBlock),
                   std::move(cancelBlock));
}

void MVUtilsScreen::pickPhotoWithCustomSize(ui::Size size, SelectedBlock selectedBlock, CancelBlock cancelBlock) {
    MV_CHECK_MAIN_LOOP();
    // A crop size takes the place of square editing here, which is why the flag in both requests
    // is false.
    const platform::ImageCropSize cropSize{size.width, size.height};
    showPhotoSheet({platform::ImagePickerSourceType::Camera, false, cropSize},
                   {platform::ImagePickerSourceType::PhotoLibrary, false, cropSize}, std::move(selectedBlock),
                   std::move(cancelBlock));
}
