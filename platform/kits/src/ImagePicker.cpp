#include "platform/ImagePicker.h"

#include "platform/SharedInstances.h"

namespace platform {

std::shared_ptr<ImagePicker> ImagePicker::shared() {
    return Shared<ImagePicker>::get([] { return std::make_shared<ImagePickerStandIn>(); });
}

void ImagePicker::setShared(std::shared_ptr<ImagePicker> picker) {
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

std::optional<ImagePickRequest> ImagePickerStandIn::presentedRequest() const {
    if (stage_ == Stage::None)
        return std::nullopt;
    return request_;
}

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

bool ImagePickerStandIn::finishCropping(std::string croppedData) {
    if (stage_ != Stage::Cropping)
        return false;
    finish(std::move(croppedData));
    return true;
}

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
    completion_ = nullptr;
    stage_ = Stage::None;
    chosen_.reset();
    if (completion)
        completion(std::move(imageData));
}

} // namespace platform
