#pragma once

#include "platform/RunLoop.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Label.h"
#include "ui/View.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The progress overlay: a rounded dark box in the middle of its host, with a spinner (indeterminate mode) or
// nothing (text mode) above an optional caption. It covers the whole host, so the screen under it takes no
// touches while it is up. Shows and hides with a fade on the main run loop's clock. Main run loop only.
class QBProgressHUD : public ui::View {
public:
    enum class Mode { Indeterminate, Text };

    static constexpr double kAnimationDuration = 0.3;
    static constexpr double kMargin = 20;
    static constexpr double kCornerRadius = 10;
    static constexpr double kSpacing = 4;

    // Covers the host's bounds; add it to the host before showing.
    explicit QBProgressHUD(const std::shared_ptr<ui::View>& host);
    ~QBProgressHUD() override;

    void show(bool animated);
    // Animated: fades out first. Leaves its host afterwards when removeFromSuperViewOnHide is set.
    void hide(bool animated);
    // The pending delayed hide, if any, is replaced.
    void hideAfterDelay(bool animated, double delay);

    Mode mode() const { return mode_; }
    void setMode(Mode mode);
    const std::optional<std::string>& caption() const { return caption_; }
    void setCaption(std::optional<std::string> caption);
    bool removeFromSuperViewOnHide() const { return removeFromSuperViewOnHide_; }
    void setRemoveFromSuperViewOnHide(bool remove) { removeFromSuperViewOnHide_ = remove; }

    bool isShown() const { return shown_; }
    const std::shared_ptr<ui::View>& box() const { return box_; }
    const std::shared_ptr<ui::ActivityIndicatorView>& indicator() const { return indicator_; }
    const std::shared_ptr<ui::Label>& captionLabel() const { return captionLabel_; }

    void layoutSubviews() override;

private:
    void cancelDelayedHide();
    void done();

    Mode mode_ = Mode::Indeterminate;
    std::optional<std::string> caption_;
    bool removeFromSuperViewOnHide_ = false;
    bool shown_ = false;
    std::shared_ptr<ui::View> box_;
    std::shared_ptr<ui::ActivityIndicatorView> indicator_;
    std::shared_ptr<ui::Label> captionLabel_;
    std::weak_ptr<platform::Timer> hideTimer_;
    uint64_t hideSerial_ = 0;
};
