#include "LiveUI/MVLiveChatScreens.h"

#include "LiveUI/MVLiveChatCell.h"
#include "LiveUI/MVLiveChatPanel.h"
#include "LiveUI/MVLiveChatViewController.h"

#include "Chat/MVChatSessionLiveGroup.h"

namespace {

// The rooms hold their comment panel through this narrow face.
class LiveChatPanel : public MVLiveChatPanel {
public:
    explicit LiveChatPanel(std::shared_ptr<MVLiveChatViewController> chat) : chat_(std::move(chat)) {}

    std::shared_ptr<ui::ViewController> viewController() override { return chat_; }
    void addViewControllerToParentViewController(const std::shared_ptr<ui::ViewController>& parent,
                                                 const std::shared_ptr<ui::View>& superview) override {
        chat_->addViewControllerToParentViewController(parent, superview);
    }
    void setDelegate(const std::weak_ptr<MVLiveChatViewControllerDelegate>& delegate) override {
        // The chat's setter is given a shared pointer, so an expired delegate arrives as null.
        chat_->setDelegate(delegate.lock());
    }
    void showKeyboard() override { chat_->showKeyboard(); }
    bool isShowChatView() const override { return chat_->isShowChatView(); }
    void setIsShowChatView(bool show) override { chat_->setIsShowChatView(show); }

private:
    // Never null, as initWithLiveSession() always makes a controller; the forwards rely on that.
    std::shared_ptr<MVLiveChatViewController> chat_;
};

} // namespace

void registerLiveChatScreens() {
    MVChatSessionLiveGroup::setRowHeightMeasure(
        [](const MVChatMessage& message) { return MVLiveChatCell::heightWithMessage(message); });
    MVLiveChatPanel::setMaker(
        [](const std::shared_ptr<MVLiveBaseSession>& session) -> std::shared_ptr<MVLiveChatPanel> {
            return std::make_shared<LiveChatPanel>(MVLiveChatViewController::initWithLiveSession(session));
        });
}
