#pragma once

#include "Interface/ImageView/MVAvatarImageView.h"

#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/View.h"

#include <memory>

// The profile tab's strip naming what the shared player plays in the app: an equaliser, the cover, the title
// and a close button that pauses.
class MVAudioBarView : public ui::View {
public:
    using ui::View::View;
    static constexpr const char* kNibName = "MVAudioBarView";
    static constexpr double kHeight = 35;
    static constexpr int kEqualiserFrames = 30;
    static constexpr const char* kStudentEvent = "s_my_profile_page";
    static constexpr const char* kStudentTag = "s_tag_关闭音频";
    static constexpr const char* kTeacherEvent = "t_my_profile_page";
    static constexpr const char* kTeacherTag = "t_tag_关闭音频";

    // The last view of its layout, as wide as the screen.
    static std::shared_ptr<MVAudioBarView> audioBarView();
    static void registerNib();
    static double viewHeight() { return kHeight; }

    // Shows the player's item while it buffers or plays one with an in-app title; otherwise leaves the bar as
    // it is (its host hides it).
    void updateInfo();
    // The close button: pauses, so a later play of the same item resumes.
    void onStop();

    void awakeFromNib() override;

    const std::shared_ptr<ui::ImageView>& flagImageView() const { return flagImageView_; }
    const std::shared_ptr<MVAvatarImageView>& avatarImageView() const { return avatarImageView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Button>& closeButton() const { return closeButton_; }

private:
    friend struct MVAudioBarViewParts;
    std::shared_ptr<ui::ImageView> flagImageView_;
    std::shared_ptr<MVAvatarImageView> avatarImageView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Button> closeButton_;
};
