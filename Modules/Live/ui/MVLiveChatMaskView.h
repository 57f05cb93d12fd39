#pragma once

#include "ui/Layer.h"
#include "ui/View.h"

#include <memory>

// The live chat list's container: its mask fades the rows out towards the top edge, over the video.
class MVLiveChatMaskView : public ui::View {
public:
    static constexpr const char* kMaskImage = "icon_live_chat_mask_top";
    // The share of the mask image, from its top, that ramps from clear to opaque.
    static constexpr double kFadeShare = 0.9;

    MVLiveChatMaskView();
    explicit MVLiveChatMaskView(const ui::Rect& frame);

    const std::shared_ptr<ui::Layer>& maskLayer() const { return maskLayer_; }
    // How far down from the top edge the rows are faded, in points.
    double fadeHeight() const;
    void awakeFromNib() override;
    void layoutSubviews() override;

private:
    void setupMask();

    std::shared_ptr<ui::Layer> maskLayer_;
};
