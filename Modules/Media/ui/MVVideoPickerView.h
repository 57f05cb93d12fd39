/*
 * Declares a view that is itself the delegate of the system's picker, so both outcomes of a pick,
 * a chosen movie or a cancel, arrive as calls on this object. The owner hears of results through
 * three callbacks, each kept in a single slot, so setting one replaces the one before. The
 * subviews are handed out as const shared pointers: a caller can adjust them but cannot swap them
 * for others.
 */
#pragma once

#include "MediaUI/MVVideoPosterView.h"

#include "platform/kits/ImagePicker.h"
#include "ui/Button.h"
#include "ui/Geometry.h"
#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The one video of an audio post: an add button that opens the system's movie picker, then the video's poster
// with a delete mark on its corner.
class MVVideoPickerView : public ui::View, public platform::ImagePickerControllerDelegate {
public:
    using VideoDeletedBlock = std::function<void()>;
    using VideoPickedBlock = std::function<void(const std::string& path)>;
    using PosterLoadedBlock = std::function<void(const ui::ImageRef& poster)>;

    static constexpr const char* kAddImage = "icon_create_post_add";
    static constexpr const char* kDeleteImage = "icon_create_post_delete";
    static constexpr const char* kAddVideoText = "添加视频";
    static constexpr double kInset = 15;

    static std::shared_ptr<MVVideoPickerView> make(const ui::Rect& frame = {});
    explicit MVVideoPickerView(const ui::Rect& frame);

    const std::shared_ptr<MVVideoPosterView>& posterView() const { return posterView_; }
    const std::shared_ptr<ui::Button>& deleteButton() const { return deleteButton_; }
    const std::shared_ptr<ui::Button>& addButton() const { return addButton_; }
    const std::shared_ptr<ui::Label>& addVideoLabel() const { return addVideoLabel_; }
    const std::string& pickedVideoPath() const { return pickedVideoPath_; }
    void setPickedVideoPath(const std::string& path);
    // The view owns the callable and whatever it captures. A callback that captured a shared
    // pointer to this view would form a cycle and keep the view alive, so capture a weak one.
    void setVideoDeletedBlock(VideoDeletedBlock block) { videoDeletedBlock_ = std::move(block); }
    void setVideoPickedBlock(VideoPickedBlock block) { videoPickedBlock_ = std::move(block); }
    void setPosterLoadedBlock(PosterLoadedBlock block) { posterLoadedBlock_ = std::move(block); }

    // Here the path may be absent as well as the poster's address. MVVideoPosterView::setVideoPath
    // takes a plain string, so a missing path has to be dealt with before anything is passed on to
    // it.
    void setVideoPath(const std::optional<std::string>& path, const std::optional<std::string>& posterUrl);
    ui::Rect preferredLocationWithMaxWidth(double maxWidth) const;

    void onAddVideo();
    void onVideoDelete();
    void layoutSubviews() override;

    void imagePickerControllerDidFinishPickingMediaWithInfo(platform::ImagePickerController& picker,
                                                            const platform::ImagePickerInfo& info) override;
    void imagePickerControllerDidCancel(platform::ImagePickerController& picker) override;

private:
    void build();

    std::shared_ptr<MVVideoPosterView> posterView_;
    std::shared_ptr<ui::Button> deleteButton_;
    std::shared_ptr<ui::Button> addButton_;
    std::shared_ptr<ui::Label> addVideoLabel_;
    // A plain string, not an optional, so before any path is set it is simply empty.
    std::string pickedVideoPath_;
    VideoDeletedBlock videoDeletedBlock_;
    VideoPickedBlock videoPickedBlock_;
    PosterLoadedBlock posterLoadedBlock_;
};
