#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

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

} // namespace platform
