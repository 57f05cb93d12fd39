/*
 * Shows a status as a round mark, either with a skin image or as a plain coloured disc.
 * Construction and a change of style both go through setStatus(), which sets image and background
 * together so that nothing of the other style remains.
 */
#include "Interface/ImageView/MVOnlineStatusView.h"

#include "Interface/Skin/QBSkin.h"

MVOnlineStatusView::MVOnlineStatusView() {
    pri_init();
}

MVOnlineStatusView::MVOnlineStatusView(const ui::Rect& frame) : ui::ImageView(frame) {
    pri_init();
}

void MVOnlineStatusView::pri_init() {
    layer().setCornerRadius(bounds().size.width / 2);
    setClipsToBounds(true);
    setStatus(1);
}

void MVOnlineStatusView::layoutSubviews() {
    ui::ImageView::layoutSubviews();
    layer().setCornerRadius(bounds().size.width / 2);
}

void MVOnlineStatusView::setStroke(bool stroke) {
    stroke_ = stroke;
    // For a stored value outside 0 to 3 the look changes only with the next known status.
    setStatus(status_);
}

void MVOnlineStatusView::setStatus(int64_t status) {
    status_ = status;
    const char* imageName = nullptr;
    ui::Color color;
    switch (status) {
    case 0:
    case 3:
        imageName = "icon_online_status_offline";
        color = kOfflineColor;
        break;
    case 1:
        imageName = "icon_online_status_online";
        color = kOnlineColor;
        break;
    case 2:
        imageName = "icon_online_status_busy";
        color = kBusyColor;
        break;
    default:
        // Leaves the picture untouched: 7 after 2 still shows the busy mark, while status()
        // returns 7.
        return;
    }
    if (stroke_) {
        setImage(QBSkin::sharedManager()->imageForKey(imageName));
        setBackgroundColor(ui::Color::clearColor());
    } else {
        // The image has to go, or it would lie over the colour.
        setImage(nullptr);
        setBackgroundColor(color);
    }
}
