#pragma once

#include "Interface/Skin/MVPalette.h"
#include "Interface/TextField/MVSearchBar.h"
#include "ui/Geometry.h"
#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"
#include "ui/TableView.h"
#include "ui/View.h"
#include "ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The screen side of MVUtils: the application's table and pull-to-refresh look, table header and footer views,
// the navigation-bar search bar, access requests that fall back to a prompt leading to the system settings, and
// the camera-or-album photo choice. Keeps no state. Main run loop only.
class MVUtilsScreen {
public:
    using SuccessHandler = std::function<void()>;
    using SelectedBlock = std::function<void(const ui::ImageRef& image)>;
    using CancelBlock = std::function<void()>;

    static constexpr const char* kRotateAnimationKey = "rotateAnimation";
    static constexpr const char* kLoadingImageName = "icon_load_fish";
    static constexpr double kLoadingImageSide = 30; // the fish's size, kept while its picture is missing
    static constexpr double kActivityIndicatorSide = 88;
    static constexpr ui::Color kFooterTextColor = MVPalette::kTextGray;
    static constexpr double kFooterFontSize = 15;
    static constexpr double kSearchBarHeight = 44;

    static constexpr const char* kCameraRefusedText = "摄像头权限未开启，请在手机设置开启";
    static constexpr const char* kAlbumRefusedText = "照片权限未开启，请在手机设置开启";
    static constexpr const char* kMicrophoneRefusedText = "麦克风权限未开启，请在手机设置开启";

    MVUtilsScreen() = delete;

    // The skin's "view_background" and no separator lines.
    static void configTableView(ui::TableView& tableView);
    // Gives the scroll view's top refresh view the fish: turned by the pull while dragging, spinning while the
    // list loads. Nothing for a scroll view without a refresh view.
    static void configPullToRefreshViewWithScrollView(ui::ScrollView& scrollView);
    // Registers each class's layout (named after the class) for reuse under the class name.
    static void tableView(ui::TableView& tableView, const std::vector<std::string>& cellClassNames);
    // Screen-wide, clear, with a spinning grey 88-point indicator in its middle.
    static std::shared_ptr<ui::View> tableHeaderViewForActivityIndicatorWithheight(double height);
    // Screen-wide, clear, the text centred in grey 15-point type.
    static std::shared_ptr<ui::Label> tableFooterViewWithString(const std::string& text, double height);
    // A search bar as the right item of the screen's own navigation item, with the screen as its delegate
    // (when the screen is a search-bar delegate).
    static std::shared_ptr<MVSearchBar>
    setSearchBarWithPlaceHolder(const std::string& placeHolder,
                                const std::shared_ptr<ui::ViewController>& delegateViewController);

    // An alert with the text and a button to the system settings; a toast before system version 8.
    static void noPermissionTipWithText(const std::string& text);
    // The handler runs once access is granted; a refusal shows the tip of its kind instead.
    static void requestAccessForCameraWithSuccessHandler(SuccessHandler successHandler);
    static void requestAccessForAlbumWithSuccessHandler(SuccessHandler successHandler);
    static void requestAccessForMicrophoneWithSuccessHandler(SuccessHandler successHandler);

    // A sheet offering "拍照" and "从手机相册选择": the photo comes back square-edited (or cropped to the size),
    // or the cancel block runs when the picker was cancelled or gave nothing usable. The sheet's "取消" and a
    // refused access run neither block.
    static void pickSquarePhotoWithSelectedBlock(SelectedBlock selectedBlock, CancelBlock cancelBlock);
    static void pickPhotoWithCustomSize(ui::Size size, SelectedBlock selectedBlock, CancelBlock cancelBlock);
};
