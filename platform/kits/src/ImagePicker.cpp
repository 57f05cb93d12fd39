/*
 * Lets the user, or code acting for the user, pick a picture or a movie. ImagePickerStandIn has no
 * screen: pickImage stores a request and its completion, and the choose, cancel and cropping calls
 * move it through its stages. ImagePickerController is the picker on screen: its root is a library
 * grid or a viewfinder, and both report back to the controller, which tells its delegate.
 * CameraStandIn supplies the camera's pictures, and seedSamplePhotos fills a new library folder.
 */
#include "platform/kits/ImagePicker.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"

#include "platform/SharedFrom.h"
#include "platform/SharedInstances.h"
#include "platform/WeakCall.h"
#include "platform/kits/PhotoLibrary.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/Font.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationItem.h"
#include "ui/ScrollView.h"
#include "ui/ViewController.h"

#include <cairo.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <system_error>

namespace platform {

std::shared_ptr<ImagePicker> ImagePicker::shared() {
    MV_CHECK_MAIN_LOOP();
    return Shared<ImagePicker>::get([] { return std::make_shared<ImagePickerStandIn>(); });
}

void ImagePicker::setShared(std::shared_ptr<ImagePicker> picker) {
    MV_CHECK_MAIN_LOOP();
    Shared<ImagePicker>::set(std::move(picker));
}

std::shared_ptr<ImagePickerStandIn> ImagePickerStandIn::installed() {
    if (auto standIn = std::dynamic_pointer_cast<ImagePickerStandIn>(shared()))
        return standIn;
    auto standIn = std::make_shared<ImagePickerStandIn>();
    setShared(standIn);
    return standIn;
}

bool ImagePickerStandIn::isSourceTypeAvailable(ImagePickerSourceType sourceType) const {
    return sourceType == ImagePickerSourceType::PhotoLibrary || cameraAvailable_;
}

// Starts a pick and leaves it waiting for choose() or cancel(). A source that is not available is
// answered with nullopt before this call returns; it still counts in picks_ and still drops the
// pick before it.
void ImagePickerStandIn::pickImage(const ImagePickRequest& request, Completion completion) {
    ++picks_;
    // The pick up before is dropped unanswered, as a new pick replaces the stored block.
    stage_ = Stage::None;
    completion_ = nullptr;
    chosen_.reset();
    if (!isSourceTypeAvailable(request.sourceType)) {
        if (completion)
            completion(std::nullopt);
        return;
    }
    request_ = request;
    completion_ = std::move(completion);
    stage_ = Stage::Choosing;
}

// The request is reported while cropping as well as while choosing. After the pick ends request_
// keeps its old value, so the stage decides whether it counts.
std::optional<ImagePickRequest> ImagePickerStandIn::presentedRequest() const {
    if (stage_ == Stage::None)
        return std::nullopt;
    return request_;
}

// True means the picture was accepted, not that the completion has run. With a crop size the data
// is parked in chosen_ and the completion waits for finishCropping(); with a zero size the pick
// ends here. Outside the choosing stage nothing changes and the result is false.
bool ImagePickerStandIn::choose(std::string imageData) {
    if (stage_ != Stage::Choosing)
        return false;
    if (!request_.cropSize.isZero()) {
        chosen_ = std::move(imageData);
        stage_ = Stage::Cropping;
        return true;
    }
    finish(std::move(imageData));
    return true;
}

bool ImagePickerStandIn::cancel() {
    if (stage_ != Stage::Choosing)
        return false;
    finish(std::nullopt);
    return true;
}

// The answer is the data passed in here; the uncropped picture in chosen_ is thrown away by
// finish().
bool ImagePickerStandIn::finishCropping(std::string croppedData) {
    if (stage_ != Stage::Cropping)
        return false;
    finish(std::move(croppedData));
    return true;
}

// What follows depends on the source. From the photo library the user is back at choosing with the
// completion still held, so another choose() or a cancel() can answer it. From any other source
// the pick ends and its completion is dropped without a call, unlike cancel(), which answers with
// nullopt.
bool ImagePickerStandIn::cancelCropping() {
    if (stage_ != Stage::Cropping)
        return false;
    chosen_.reset();
    if (request_.sourceType == ImagePickerSourceType::PhotoLibrary) {
        stage_ = Stage::Choosing;
        return true;
    }
    stage_ = Stage::None;
    completion_ = nullptr;
    return true;
}

void ImagePickerStandIn::finish(std::optional<std::string> imageData) {
    // Closed before the block runs, so the block may start the next pick.
    auto completion = std::move(completion_);
    // A moved-from std::function may hold anything, so it is emptied by hand; the block may also
    // store a new completion here while it runs.
    completion_ = nullptr;
    stage_ = Stage::None;
    chosen_.reset();
    if (completion)
        completion(std::move(imageData));
}

// ---- the camera

std::shared_ptr<CameraStandIn> CameraStandIn::shared() {
    return Shared<CameraStandIn>::get();
}

// A picture waiting in next_ serves for one shot: it is moved out and the member cleared, so the
// shot after it is the test pattern again.
ui::ImageRef CameraStandIn::takePicture(ImagePickerCameraDevice device) {
    if (auto next = std::move(next_)) {
        next_ = nullptr;
        return next;
    }
    return testPattern(kPatternSize, device);
}

ui::ImageRef CameraStandIn::testPattern(ui::Size pixels, ImagePickerCameraDevice device) {
    // Rounded down to whole pixels and at least 1 each way, so a tiny or zero size still gives a
    // picture: 0.4 by 300.7 becomes 1 by 300.
    const double w = std::max(1.0, std::floor(pixels.width)), h = std::max(1.0, std::floor(pixels.height));
    return ui::Image::draw({w, h}, 1, true, [&](cairo_t* cr) {
        // Seven colour bars over the top two thirds, a grey ramp under them.
        static const double bars[7][3] = {{0.75, 0.75, 0.75}, {0.75, 0.75, 0}, {0, 0.75, 0.75}, {0, 0.75, 0},
                                          {0.75, 0, 0.75},    {0.75, 0, 0},    {0, 0, 0.75}};
        for (int i = 0; i < 7; ++i) {
            cairo_set_source_rgb(cr, bars[i][0], bars[i][1], bars[i][2]);
            // Each bar is one pixel wider than its share, so no seam shows where w / 7 is not
            // whole. The next bar paints over the extra pixel, and the last bar's falls outside
            // the picture. At w = 700 the bars start at 0, 100, 200 and so on and are 101 wide.
            cairo_rectangle(cr, w * i / 7, 0, w / 7 + 1, h * 2 / 3);
            cairo_fill(cr);
        }
        for (int i = 0; i < 8; ++i) {
            // Eight steps from black to white: i = 0 gives 0 and i = 7 gives 1.
            const double v = i / 7.0;
            cairo_set_source_rgb(cr, v, v, v);
            cairo_rectangle(cr, w * i / 8, h * 2 / 3, w / 8 + 1, h / 3 + 1);
            cairo_fill(cr);
        }
        // A white ring shows whether the picture keeps its proportions.
        cairo_set_source_rgb(cr, 1, 1, 1);
        // The line grows with the picture but stays at least 2 wide: a shorter side of 480 gives
        // 8, and one of 60 would give 1 and is raised to 2.
        cairo_set_line_width(cr, std::max(2.0, std::min(w, h) / 60));
        cairo_arc(cr, w / 2, h / 2, std::min(w, h) / 3, 0, 2 * std::numbers::pi);
        cairo_stroke(cr);
        // The front camera's pattern carries a dark mark at its top-left corner.
        if (device == ImagePickerCameraDevice::Front) {
            cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
            cairo_rectangle(cr, 0, 0, w / 8, h / 8);
            cairo_fill(cr);
        }
    });
}

// ---- samples for a new library

namespace {

// The index picks a row of the table, so it must be 0 to 3, which the loop in seedSamplePhotos
// keeps to. The rows differ in shape as well as colour: two landscape, one portrait and one
// square.
ui::ImageRef drawSample(int index) {
    struct Sample {
        double width, height;
        double r, g, b;
    };
    static const Sample samples[] = {{800, 600, 0.35, 0.65, 0.95},
                                     {600, 800, 0.95, 0.6, 0.3},
                                     {700, 700, 0.4, 0.8, 0.45},
                                     {960, 540, 0.7, 0.45, 0.85}};
    const Sample& s = samples[index];
    return ui::Image::draw({s.width, s.height}, 1, true, [&](cairo_t* cr) {
        auto sky = cairo_pattern_create_linear(0, 0, 0, s.height);
        cairo_pattern_add_color_stop_rgb(sky, 0, s.r, s.g, s.b);
        cairo_pattern_add_color_stop_rgb(sky, 1, 1, 1, 1);
        cairo_set_source(cr, sky);
        cairo_paint(cr);
        // The context took its own reference when the pattern became its source, so this only
        // gives up ours; without it each sample would leak a pattern.
        cairo_pattern_destroy(sky);
        // A sun and two hills, so the crop and the zoom show where they are.
        cairo_set_source_rgb(cr, 1, 0.85, 0.2);
        cairo_arc(cr, s.width * 0.75, s.height * 0.25, std::min(s.width, s.height) * 0.12, 0, 2 * std::numbers::pi);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, s.r * 0.4, s.g * 0.6, s.b * 0.3);
        cairo_move_to(cr, 0, s.height);
        cairo_curve_to(cr, s.width * 0.2, s.height * 0.45, s.width * 0.5, s.height * 0.55, s.width, s.height * 0.7);
        cairo_line_to(cr, s.width, s.height);
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_set_line_width(cr, 6);
        cairo_rectangle(cr, 3, 3, s.width - 6, s.height - 6);
        cairo_stroke(cr);
    });
}

} // namespace

// Writes samples only when the folder does not exist yet. An existing folder is left alone even if
// it is empty, so samples that were deleted do not come back. Returns how many files were written,
// which is 0 when the folder exists or cannot be made.
int seedSamplePhotos(const std::filesystem::path& libraryFolder) {
    std::error_code error;
    // A path that is merely absent leaves error clear. An error therefore means the check itself
    // failed, for instance for lack of permission, and then nothing is written.
    if (std::filesystem::exists(libraryFolder, error) || error)
        return 0;
    std::filesystem::create_directories(libraryFolder, error);
    if (error) {
        spdlog::warn("photo library: cannot make {}: {}", libraryFolder.string(), error.message());
        return 0;
    }
    int written = 0;
    for (int i = 0; i < 4; ++i) {
        auto data = drawSample(i)->jpegData(0.9);
        // A sample that cannot be encoded is left out, and the others keep their own numbers.
        if (!data)
            continue;
        std::ofstream out(libraryFolder / ("sample-" + std::to_string(i + 1) + ".jpg"), std::ios::binary);
        out.write(data->data(), static_cast<std::streamsize>(data->size()));
        if (out.good())
            ++written;
    }
    return written;
}

// ---- the system picker's screens

namespace {

constexpr const char* kCancelTitle = "取消";
constexpr const char* kShutterTitle = "拍照";

// The grid of the library's pictures (or movies), newest first; a tap chooses one.
class LibraryScreen : public ui::ViewController {
public:
    // The picker owns this screen as its root, so the way back is a weak pointer; a strong one
    // would keep both alive for good.
    explicit LibraryScreen(std::weak_ptr<ImagePickerController> picker) : picker_(std::move(picker)) {}

    static constexpr int kColumns = 4;
    static constexpr double kSpacing = 2;

    void viewDidLoad() override {
        setTitle(platform::localized("照片"));
        std::weak_ptr<ImagePickerController> weak = picker_;
        navigationItem()->setRightBarButtonItem(
            ui::BarButtonItem::withTitle(platform::localized(kCancelTitle), ui::BarButtonItemStyle::Plain,
                                         weakCall(weak, &ImagePickerController::cancel)));
        view()->setBackgroundColor(ui::Color::whiteColor());
        grid_ = ui::View::create<ui::ScrollView>(view()->bounds());
        grid_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
        view()->addSubview(grid_);
        // Comes last because show() puts its cells into grid_, which must exist by then.
        reload();
    }

    void viewDidLayoutSubviews() override {
        if (!grid_)
            return;
        // The grid starts under the navigation bar and scrolls beneath it.
        auto navigation = navigationController();
        const double top =
            navigation && !navigation->isNavigationBarHidden() ? ui::NavigationController::kBarHeight : 0;
        // Written only when it differs, so repeated layout passes leave the inset alone.
        if (grid_->contentInset().top != top)
            grid_->setContentInset({top, 0, 0, 0});
        const double width = grid_->bounds().width();
        // Four columns have three gaps of 2 between them, and rounding down keeps the row inside
        // the width. At 375 wide, (375 - 6) / 4 = 92.25 gives cells of 92, and the 1 left over
        // stays at the right edge.
        const double side = std::floor((width - kSpacing * (kColumns - 1)) / kColumns);
        double bottom = 0;
        for (size_t i = 0; i < cells_.size(); ++i) {
            // The remainder is the column and the quotient the row: cell 5 is in column 1 of row
            // 1, so with a side of 92 it sits at x = 94, y = 94.
            const double x = (side + kSpacing) * double(i % kColumns);
            const double y = (side + kSpacing) * double(i / kColumns);
            cells_[i]->setFrame({x, y, side, side});
            // Thumbnails are made without a frame and get the cell's size here. The type test
            // leaves the button's other subviews alone.
            for (auto& sub : cells_[i]->subviews())
                if (auto thumbnail = std::dynamic_pointer_cast<ui::ImageView>(sub))
                    thumbnail->setFrame(cells_[i]->bounds());
            // The cells are placed in order, so the last one's lower edge is the height of the
            // content; without cells it stays 0.
            bottom = y + side;
        }
        grid_->setContentSize({width, bottom});
    }

private:
    // Listed and drawn on the library's workers: a folder of new or large files never holds up the screen.
    void reload() {
        auto picker = picker_.lock();
        auto library = PhotoLibrary::shared();
        if (!picker || !library)
            return;
        PhotoFetchOptions options;
        // A picker that offers both images and movies lists only the images; movies are listed
        // when images are not offered.
        options.mediaType = picker->offersImages() ? PhotoMediaType::Image : PhotoMediaType::Video;
        options.sort = PhotoFetchOptions::Sort::CreationDateDescending;
        // Held weakly, so a listing that ends after the screen has gone is dropped and does not
        // keep the screen alive.
        std::weak_ptr<LibraryScreen> weak = sharedFrom(this);
        library->fetchAssetsAsync(options, [weak](std::vector<PhotoAssetRef> assets) {
            if (auto screen = weak.lock())
                screen->show(assets);
        });
    }

    // Replaces the whole grid with one button for each asset, in the order given. The old cells
    // are taken out of the grid first, since clearing cells_ alone would leave them on screen
    // under the new ones.
    void show(const std::vector<PhotoAssetRef>& assets) {
        auto library = PhotoLibrary::shared();
        for (auto& cell : cells_)
            cell->removeFromSuperview();
        cells_.clear();
        PhotoImageRequestOptions once;
        once.deliveryMode = PhotoImageDeliveryMode::HighQualityFormat;
        for (auto& asset : assets) {
            auto cell = ui::View::create<ui::Button>();
            cell->setBackgroundColor(ui::Color::lightGrayColor());
            // A picture that fills the square by its shorter side reaches beyond it on the other,
            // so the cell cuts it off.
            cell->setClipsToBounds(true);
            if (asset->mediaType == PhotoMediaType::Image) {
                auto thumbnail = ui::View::create<ui::ImageView>();
                thumbnail->setContentMode(ui::ContentMode::ScaleAspectFill);
                // Touches have to reach the button beneath, or a tap on the picture would choose
                // nothing.
                thumbnail->setUserInteractionEnabled(false);
                thumbnail->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
                cell->addSubview(thumbnail);
                // The image may arrive after its cell has been removed; the weak pointer then lets
                // it drop.
                std::weak_ptr<ui::ImageView> weakThumbnail = thumbnail;
                library->requestImage(asset, {200, 200}, PhotoImageContentMode::AspectFill, once,
                                      [weakThumbnail](const ui::ImageRef& image, bool) {
                                          if (auto shown = weakThumbnail.lock())
                                              shown->setImage(image);
                                      });
            } else {
                // No thumbnail is requested for a movie, so its file extension serves as the
                // label.
                cell->setTitle(asset->fileExtension, ui::ControlStateNormal);
            }
            // The action keeps the asset itself and not its index, so a tap does not depend on
            // what cells_ holds by then.
            std::weak_ptr<ImagePickerController> weak = picker_;
            cell->addAction(
                [weak, asset](ui::Control&, const ui::Event*) {
                    if (auto picker = weak.lock())
                        chooseAsset(*picker, asset);
                },
                ui::ControlEventTouchUpInside);
            grid_->addSubview(cell);
            cells_.push_back(cell);
        }
        // The new cells have no frames until viewDidLayoutSubviews has placed them, so a layout
        // pass is asked for.
        view()->setNeedsLayout();
    }

    // Turns a tapped asset into pickMovie with a file path or pickImage with the picture. If the
    // movie's file is no longer found or no picture comes back, the picker is not called and the
    // user can tap another cell.
    static void chooseAsset(ImagePickerController& picker, const PhotoAssetRef& asset) {
        auto library = PhotoLibrary::shared();
        if (asset->mediaType != PhotoMediaType::Image) {
            // The movie's own file: the library names files by a digest of their names.
            std::error_code error;
            // An identifier cannot be turned back into a file name, so the names in the folder are
            // digested one after another until one matches. If the folder cannot be opened, error
            // takes the failure instead of an exception and the loop does not run.
            for (auto& entry : std::filesystem::directory_iterator(library->folder(), error))
                if (PhotoLibrary::localIdentifierForFileName(entry.path().filename().string()) ==
                    asset->localIdentifier) {
                    picker.pickMovie(entry.path().string());
                    return;
                }
            return;
        }
        PhotoImageRequestOptions synchronous;
        // The handler below writes to the local variable chosen by reference, so it has to run
        // before this function returns; an asynchronous request would write to a variable that is
        // gone.
        synchronous.synchronous = true;
        synchronous.deliveryMode = PhotoImageDeliveryMode::HighQualityFormat;
        ui::ImageRef chosen;
        library->requestImage(asset, {0, 0}, PhotoImageContentMode::AspectFit, synchronous,
                              [&chosen](const ui::ImageRef& image, bool degraded) {
                                  // A degraded image is a preliminary one and is passed over, so
                                  // only the final picture reaches the picker.
                                  if (!degraded)
                                      chosen = image;
                              });
        if (chosen)
            picker.pickImage(chosen);
    }

    std::weak_ptr<ImagePickerController> picker_;
    std::shared_ptr<ui::ScrollView> grid_;
    std::vector<std::shared_ptr<ui::Button>> cells_;
};

// The viewfinder: what the camera sees, a shutter and a cancel button.
class CameraScreen : public ui::ViewController {
public:
    explicit CameraScreen(std::weak_ptr<ImagePickerController> picker) : picker_(std::move(picker)) {}

    // The strip under the viewfinder that holds the two buttons, not the navigation bar's height
    // of the same name.
    static constexpr double kBarHeight = 96;

    void viewDidLoad() override {
        view()->setBackgroundColor(ui::Color::blackColor());
        auto picker = picker_.lock();
        // Read once, when the view loads: a camera device set on the picker later changes neither
        // the viewfinder nor the shutter. Without a picker it is the rear camera.
        device_ = picker ? picker->cameraDevice() : ImagePickerCameraDevice::Rear;
        // Drawn from testPattern and not from takePicture, which would use up a picture waiting
        // for the shutter.
        finder_ = ui::View::create<ui::ImageView>(CameraStandIn::testPattern(CameraStandIn::kPatternSize, device_));
        finder_->setContentMode(ui::ContentMode::ScaleAspectFit);
        view()->addSubview(finder_);
        std::weak_ptr<ImagePickerController> weakPicker = picker_;
        // A local copy lets the shutter's action capture the device without capturing this screen.
        const auto device = device_;
        shutter_ = makeButton(platform::localized(kShutterTitle), [weakPicker, device] {
            if (auto picker = weakPicker.lock())
                picker->pickImage(CameraStandIn::shared()->takePicture(device));
        });
        cancel_ = makeButton(platform::localized(kCancelTitle), weakCall(weakPicker, &ImagePickerController::cancel));
    }

    void viewWillAppear(bool animated) override {
        ui::ViewController::viewWillAppear(animated);
        // The screen has a cancel button of its own, and a navigation bar would lie over the
        // viewfinder.
        if (auto navigation = navigationController())
            navigation->setNavigationBarHidden(true);
    }

    // On a 375 by 667 view the viewfinder is 571 high and the bar starts there, with cancel at y =
    // 599 and the shutter at x = 147.5, y = 587. The offsets centre both buttons in the bar: 28 +
    // 40 / 2 and 16 + 64 / 2 are both 48, half of 96. A view lower than the bar gives a viewfinder
    // of height 0, not a negative one.
    void viewDidLayoutSubviews() override {
        const ui::Rect bounds = view()->bounds();
        finder_->setFrame({0, 0, bounds.width(), std::max(0.0, bounds.height() - kBarHeight)});
        const double y = bounds.height() - kBarHeight;
        cancel_->setFrame({16, y + 28, 72, 40});
        shutter_->setFrame({bounds.width() / 2 - 40, y + 16, 80, 64});
    }

private:
    // The button keeps the action, so an action that held this screen strongly would form a cycle;
    // the two passed in reach the picker through weak pointers.
    std::shared_ptr<ui::Button> makeButton(const std::string& title, std::function<void()> action) {
        auto button = ui::View::create<ui::Button>();
        button->setTitle(title, ui::ControlStateNormal);
        button->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
        button->titleLabel()->setFont(ui::Font::systemFontOfSize(18));
        button->addAction([action = std::move(action)](ui::Control&, const ui::Event*) { action(); },
                          ui::ControlEventTouchUpInside);
        view()->addSubview(button);
        return button;
    }

    std::weak_ptr<ImagePickerController> picker_;
    ImagePickerCameraDevice device_ = ImagePickerCameraDevice::Rear;
    std::shared_ptr<ui::ImageView> finder_;
    std::shared_ptr<ui::Button> shutter_;
    std::shared_ptr<ui::Button> cancel_;
};

} // namespace

ImagePickerController::ImagePickerController() = default;

// One working device, front or rear, is enough for the camera; the other source types are
// available without a check.
bool ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType sourceType) {
    if (sourceType != ImagePickerSourceType::Camera)
        return true;
    auto camera = CameraStandIn::shared();
    return camera->isFrontAvailable() || camera->isRearAvailable();
}

bool ImagePickerController::isCameraDeviceAvailable(ImagePickerCameraDevice device) {
    auto camera = CameraStandIn::shared();
    return device == ImagePickerCameraDevice::Front ? camera->isFrontAvailable() : camera->isRearAvailable();
}

// With an empty list of media types both this and offersImages() are false, and pickMovie and
// pickImage then refuse everything.
bool ImagePickerController::offersMovies() const {
    return std::find(mediaTypes_.begin(), mediaTypes_.end(), kImagePickerMediaTypeMovie) != mediaTypes_.end();
}

bool ImagePickerController::offersImages() const {
    return std::find(mediaTypes_.begin(), mediaTypes_.end(), kImagePickerMediaTypeImage) != mediaTypes_.end();
}

// Picks the root screen once, from the source type at that moment, so sourceType_ has to be set
// before the view loads; a later change does not swap the screen.
void ImagePickerController::viewDidLoad() {
    ui::NavigationController::viewDidLoad();
    auto self = sharedFrom(this);
    std::shared_ptr<ui::ViewController> root;
    if (sourceType_ == ImagePickerSourceType::Camera)
        root = std::make_shared<CameraScreen>(self);
    else
        root = std::make_shared<LibraryScreen>(self);
    setViewControllers({root});
}

// Cuts the largest square from the middle. For 800 by 600 the side is 600 and the cut starts at x
// = 100, y = 0. The halving is done in integers, so 801 by 600 also starts at 100 and loses the
// odd pixel on the right. No image gives no result.
ui::ImageRef ImagePickerController::squareEdited(const ui::ImageRef& image) {
    if (!image)
        return nullptr;
    // Measured and cut on the same upright image, since the original may have its width and height
    // swapped.
    auto upright = image->upright();
    const int w = upright->pixelWidth(), h = upright->pixelHeight();
    const int side = std::min(w, h);
    return upright->cropped({double((w - side) / 2), double((h - side) / 2), double(side), double(side)});
}

// Returns whether the picture was accepted, which is true even without a delegate to tell. The
// original is passed on along with any edited square. The controller does not dismiss itself here,
// so closing it is left to the delegate.
bool ImagePickerController::pickImage(const ui::ImageRef& image) {
    if (!image || !offersImages())
        return false;
    ImagePickerInfo info;
    info.mediaType = kImagePickerMediaTypeImage;
    info.originalImage = image;
    if (allowsEditing_)
        info.editedImage = squareEdited(image);
    if (auto d = delegate())
        d->imagePickerControllerDidFinishPickingMediaWithInfo(*this, info);
    return true;
}

// The counterpart of pickImage for movies, with no editing step. mediaURL receives the path
// exactly as given, with no file scheme put before it.
bool ImagePickerController::pickMovie(const std::string& path) {
    if (!offersMovies())
        return false;
    ImagePickerInfo info;
    info.mediaType = kImagePickerMediaTypeMovie;
    info.mediaURL = path;
    if (auto d = delegate())
        d->imagePickerControllerDidFinishPickingMediaWithInfo(*this, info);
    return true;
}

void ImagePickerController::cancel() {
    if (auto d = delegate())
        d->imagePickerControllerDidCancel(*this);
}

} // namespace platform
