#pragma once

#include "ui/Layer.h"
#include "ui/View.h"

#include <memory>

// The live chat list's container: its mask fades the rows out towards the top edge, over the video.
class MVLiveChatMaskView : public ui::View {
public:
    static constexpr const char* kMaskImage = "icon_live_chat_mask_top";

    MVLiveChatMaskView();
    explicit MVLiveChatMaskView(const ui::Rect& frame);

    const std::shared_ptr<ui::Layer>& maskLayer() const { return maskLayer_; }
    void awakeFromNib() override;
    void layoutSubviews() override;

private:
    void setupMask();

    std::shared_ptr<ui::Layer> maskLayer_;
};
