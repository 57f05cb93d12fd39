#pragma once

#include "Interface/Skin/MVPalette.h"
#include "ui/ImageView.h"

#include <cstdint>
#include <memory>

// The round online-status mark: with the stroke, the skin's status image on a clear background; without it, a
// plain disc of the status colour. 0 and 3 offline, 1 online, 2 busy.
class MVOnlineStatusView : public ui::ImageView {
public:
    static constexpr ui::Color kOfflineColor = MVPalette::kHintGray;
    static constexpr ui::Color kOnlineColor = MVPalette::kGreen;
    static constexpr ui::Color kBusyColor = MVPalette::kRed;

    MVOnlineStatusView();
    explicit MVOnlineStatusView(const ui::Rect& frame);

    int64_t status() const { return status_; }
    // Any value but 0 to 3 is only stored.
    void setStatus(int64_t status);
    bool hasStroke() const { return stroke_; }
    // Shows the current status in the new style.
    void setStroke(bool stroke);

    // Keeps the mark round at any size.
    void layoutSubviews() override;

private:
    void pri_init();

    int64_t status_ = 1;
    bool stroke_ = true;
};

using MVOnlineStatusViewRef = std::shared_ptr<MVOnlineStatusView>;
