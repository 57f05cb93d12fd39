#pragma once

#include "ui/Geometry.h"
#include "ui/Image.h"
#include "ui/NavigationController.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Numbered as the platform numbers picker sources.
enum class ImagePickerSourceType { PhotoLibrary = 0, Camera = 1 };

// A crop size in points; zero means no cropping.
struct ImageCropSize {
    double width = 0;
    double height = 0;
    bool isZero() const { return width == 0 && height == 0; }
    bool operator==(const ImageCropSize&) const = default;
};

struct ImagePickRequest {
    ImagePickerSourceType sourceType = ImagePickerSourceType::PhotoLibrary;
    // The system's square editing: the result is the edited square, not the original.
    bool allowsEditing = false;
    // When not zero, the chosen photo goes through the cropper fixed to this size.
    ImageCropSize cropSize;
    bool operator==(const ImagePickRequest&) const = default;
};

// One photo from the camera or the photo library, shown over the top screen: the system picker, with its
// square editing, optionally followed by the cropper. There is one pick at a time; a new pick replaces the
// one up, whose caller hears nothing. Main run loop only.
class ImagePicker {
public:
    // The photo as the picker hands it over: JPEG or PNG bytes; none when cancelled or when there is no camera.
    using Completion = std::function<void(std::optional<std::string> imageData)>;

    // The installed picker; a fresh stand-in until one is set (tests get a new one after each reset).
    static std::shared_ptr<ImagePicker> shared();
    static void setShared(std::shared_ptr<ImagePicker> picker);

    virtual ~ImagePicker() = default;

    virtual bool isSourceTypeAvailable(ImagePickerSourceType sourceType) const = 0;
    // Without a camera a camera pick answers none at once and shows nothing. Cancelling the cropper goes back
    // to the library to choose again, or for the camera closes everything without an answer.
    virtual void pickImage(const ImagePickRequest& request, Completion completion) = 0;
};

// The stand-in: tests play the user on the pick that is up.
class ImagePickerStandIn : public ImagePicker {
public:
    enum class Stage { None, Choosing, Cropping };

    // The installed picker when it is a stand-in, else a new stand-in installed in its place.
    static std::shared_ptr<ImagePickerStandIn> installed();

    bool isSourceTypeAvailable(ImagePickerSourceType sourceType) const override;
    void pickImage(const ImagePickRequest& request, Completion completion) override;

    // A camera by default.
    void setCameraAvailable(bool available) { cameraAvailable_ = available; }

    Stage stage() const { return stage_; }
    // The pick that is up, or none.
    std::optional<ImagePickRequest> presentedRequest() const;
    int pickCount() const { return picks_; }
    // The photo the cropper was given (the one chosen), while cropping.
    const std::optional<std::string>& photoInCropper() const { return chosen_; }

    // The user takes or chooses the photo (already square-edited when editing is on): handed over, or passed to
    // the cropper when a crop size was asked for. False when nothing is being chosen.
    bool choose(std::string imageData);
    // The user cancels the system picker: none is handed over. False when nothing is being chosen.
    bool cancel();
    // The cropper's result is handed over. False when nothing is being cropped.
    bool finishCropping(std::string croppedData);
    // Back to the library, or for the camera closed with no answer. False when nothing is being cropped.
    bool cancelCropping();

private:
    void finish(std::optional<std::string> imageData);

    bool cameraAvailable_ = true;
    Stage stage_ = Stage::None;
    ImagePickRequest request_;
    Completion completion_;
    std::optional<std::string> chosen_;
    int picks_ = 0;
};

// ---- the system's own picker, as the application's picker helpers drive it

// Numbered as the platform numbers them.
enum class ImagePickerCameraDevice { Rear = 0, Front = 1 };
enum class ImagePickerQualityType {
    High = 0,
    Medium = 1,
    Low = 2,
    VGA640x480 = 3,
    IFrame1280x720 = 4,
    IFrame960x540 = 5
};

inline constexpr const char* kImagePickerMediaTypeImage = "public.image";
inline constexpr const char* kImagePickerMediaTypeMovie = "public.movie";

// The device's cameras and what the camera sees. Both cameras by default; the picture taken is a test pattern
// unless a test gives the next one.
class CameraStandIn {
public:
    static std::shared_ptr<CameraStandIn> shared();

    bool isFrontAvailable() const { return front_; }
    bool isRearAvailable() const { return rear_; }
    void setFrontAvailable(bool available) { front_ = available; }
    void setRearAvailable(bool available) { rear_ = available; }

    // The picture the shutter takes: the one given (once), else the test pattern at kPatternSize.
    ui::ImageRef takePicture(ImagePickerCameraDevice device);
    void setNextPicture(ui::ImageRef picture) { next_ = std::move(picture); }

    static constexpr ui::Size kPatternSize{640, 480};
    // Colour bars with a circle and the camera's name, drawn with cairo; any size in pixels.
    static ui::ImageRef testPattern(ui::Size pixels, ImagePickerCameraDevice device = ImagePickerCameraDevice::Rear);

private:
    bool front_ = true;
    bool rear_ = true;
    ui::ImageRef next_;
};

// A few pictures drawn here, written into an empty library folder the first time the application starts, so a
// person has something to choose. Nothing when the folder already exists. Returns how many were written.
int seedSamplePhotos(const std::filesystem::path& libraryFolder);

// What the picker hands over: the media type, the original and (with editing) the edited picture, or for a
// movie the file's address.
struct ImagePickerInfo {
    std::string mediaType = kImagePickerMediaTypeImage;
    ui::ImageRef originalImage;
    ui::ImageRef editedImage;
    std::optional<std::string> mediaURL;
};

class ImagePickerController;

class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    virtual void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController& picker,
                                                                    const ImagePickerInfo& info) = 0;
    virtual void imagePickerControllerDidCancel(ImagePickerController& picker) = 0;
};

// The system's picker: a navigation controller whose root screen is the camera (the stand-in's viewfinder with
// its shutter) or the photo library (a grid of the library's pictures, or of its movies). Configure it before it
// is shown. A person uses the screens; tests may play the user through pick and cancel as well.
class ImagePickerController : public ui::NavigationController {
public:
    ImagePickerController();

    static bool isSourceTypeAvailable(ImagePickerSourceType sourceType);
    static bool isCameraDeviceAvailable(ImagePickerCameraDevice device);

    ImagePickerSourceType sourceType() const { return sourceType_; }
    void setSourceType(ImagePickerSourceType sourceType) { sourceType_ = sourceType; }
    bool allowsEditing() const { return allowsEditing_; }
    void setAllowsEditing(bool allows) { allowsEditing_ = allows; }
    const std::vector<std::string>& mediaTypes() const { return mediaTypes_; }
    void setMediaTypes(std::vector<std::string> types) { mediaTypes_ = std::move(types); }
    ImagePickerQualityType videoQuality() const { return videoQuality_; }
    void setVideoQuality(ImagePickerQualityType quality) { videoQuality_ = quality; }
    ImagePickerCameraDevice cameraDevice() const { return cameraDevice_; }
    void setCameraDevice(ImagePickerCameraDevice device) { cameraDevice_ = device; }

    // Held weakly.
    std::shared_ptr<ImagePickerControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<ImagePickerControllerDelegate>& delegate) { delegate_ = delegate; }

    // The user took or chose the picture: the delegate hears of it, with the square cut from its middle as the
    // edited picture when editing is on. False when the picker shows movies only or the picture is none.
    bool pickImage(const ui::ImageRef& image);
    // The user chose a movie file; false unless movies are offered.
    bool pickMovie(const std::string& path);
    void cancel();

    // The square editing: the largest centred square, upright.
    static ui::ImageRef squareEdited(const ui::ImageRef& image);
    bool offersMovies() const;
    bool offersImages() const;

    void viewDidLoad() override;

private:
    ImagePickerSourceType sourceType_ = ImagePickerSourceType::PhotoLibrary;
    bool allowsEditing_ = false;
    std::vector<std::string> mediaTypes_{kImagePickerMediaTypeImage};
    ImagePickerQualityType videoQuality_ = ImagePickerQualityType::Medium;
    ImagePickerCameraDevice cameraDevice_ = ImagePickerCameraDevice::Rear;
    std::weak_ptr<ImagePickerControllerDelegate> delegate_;
};

} // namespace platform
