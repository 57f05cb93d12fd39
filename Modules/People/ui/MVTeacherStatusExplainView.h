/*
 * Declares a fixed-size pop-up whose views are filled in by outlet name while the constructor
 * loads its nib. Once constructed, the accessors give the loaded views, or null for an outlet that
 * was not connected.
 */
#pragma once

#include "Interface/ImageView/MVAvatarImageView.h"
#include "Interface/ImageView/MVOnlineStatusView.h"
#include "Interface/PopView/QBPopView.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The pop-up that explains the three online states beside the teacher's avatar and dot, the first time a
// teacher page shows. Make it with QBPopView::create<MVTeacherStatusExplainView>(url, status), then show().
class MVTeacherStatusExplainView : public QBPopView {
public:
    static constexpr const char* kNibName = "MVTeacherStatusExplainView";
    // Both sizes go to the loader and to the layout builder, which also places views at fixed
    // offsets inside them; a change here needs those offsets checked.
    static constexpr double kHeight = 200;
    static constexpr double kWidth = 270;

    // The status reaches only the dot on the avatar; the three legend rows are the same for every
    // value.
    MVTeacherStatusExplainView(std::optional<std::string> avatarUrl, int64_t status);

    void onButton(ui::Control& sender);

    const std::shared_ptr<ui::View>& backgroundView() const { return backgroundView_; }
    const std::shared_ptr<MVAvatarImageView>& avatarImageView() const { return avatarImageView_; }
    const std::shared_ptr<MVOnlineStatusView>& statusView() const { return statusView_; }
    const std::shared_ptr<ui::Label>& onlineLabel() const { return onlineLabel_; }
    const std::shared_ptr<ui::Label>& busyLabel() const { return busyLabel_; }
    const std::shared_ptr<ui::Label>& offlineLabel() const { return offlineLabel_; }
    const std::shared_ptr<ui::LayoutConstraint>& lineHeightCt() const { return lineHeightCt_; }
    const std::shared_ptr<ui::Button>& button() const { return button_; }

private:
    // Leaves a name that is already registered as it is.
    static void registerNib();

    // Each of these is bound to the outlet named like it, without the underscore.
    std::shared_ptr<ui::View> backgroundView_;
    std::shared_ptr<MVAvatarImageView> avatarImageView_;
    std::shared_ptr<MVOnlineStatusView> statusView_;
    std::shared_ptr<ui::Label> onlineLabel_;
    std::shared_ptr<ui::Label> busyLabel_;
    std::shared_ptr<ui::Label> offlineLabel_;
    std::shared_ptr<ui::LayoutConstraint> lineHeightCt_;
    std::shared_ptr<ui::Button> button_;
};
