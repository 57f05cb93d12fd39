#include "LiveUI/MVLiveChatMaskView.h"

#include "Interface/Skin/QBSkin.h"

MVLiveChatMaskView::MVLiveChatMaskView() {
    setupMask();
}

MVLiveChatMaskView::MVLiveChatMaskView(const ui::Rect& frame) : ui::View(frame) {
    setupMask();
}

void MVLiveChatMaskView::awakeFromNib() {
    ui::View::awakeFromNib();
    setupMask();
}

// The image's top is a ramp from clear to opaque and its bottom opaque: only the bottom stretches, so the fade
// keeps its height however tall the list is.
void MVLiveChatMaskView::setupMask() {
    if (!maskLayer_)
        maskLayer_ = ui::Layer::create();
    maskLayer_->setContents(QBSkin::sharedManager()->imageForKey(kMaskImage));
    maskLayer_->setContentsGravity(ui::ContentsGravity::Resize);
    maskLayer_->setContentsCenter({0, kFadeShare, 1, 0.05});
    maskLayer_->setFrame(bounds());
    layer().setMask(maskLayer_);
}

void MVLiveChatMaskView::layoutSubviews() {
    ui::View::layoutSubviews();
    maskLayer_->setFrame(bounds());
}

double MVLiveChatMaskView::fadeHeight() const {
    auto image = QBSkin::sharedManager()->imageForKey(kMaskImage);
    return image ? image->size().height * kFadeShare : 0;
}
