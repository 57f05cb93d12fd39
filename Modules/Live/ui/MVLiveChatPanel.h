#pragma once

#include "Live/MVLiveBaseSession.h"

#include "ui/View.h"
#include "ui/ViewController.h"

#include <functional>
#include <memory>

// The room screen's side of the comment panel: it hides its overlays while the comment input is up.
class MVLiveChatViewControllerDelegate {
public:
    virtual ~MVLiveChatViewControllerDelegate() = default;
    virtual void chatViewControllerDidBecomeFirstResponder(ui::ViewController& chatViewController) = 0;
    virtual void chatViewControllerDidResignFirstResponder(ui::ViewController& chatViewController) = 0;
};

// What a room asks of its comment panel. The live chat screen implements it and installs its maker; until then
// the rooms host a stand-in that only says the comments are not built yet. Main run loop only.
class MVLiveChatPanel {
public:
    using Maker = std::function<std::shared_ptr<MVLiveChatPanel>(const std::shared_ptr<MVLiveBaseSession>& session)>;

    virtual ~MVLiveChatPanel() = default;

    virtual std::shared_ptr<ui::ViewController> viewController() = 0;
    // A child screen of the parent, its view behind the superview's other children.
    virtual void addViewControllerToParentViewController(const std::shared_ptr<ui::ViewController>& parent,
                                                         const std::shared_ptr<ui::View>& superview) = 0;
    virtual void setDelegate(const std::weak_ptr<MVLiveChatViewControllerDelegate>& delegate) = 0;
    virtual void showKeyboard() = 0;
    virtual bool isShowChatView() const = 0;
    virtual void setIsShowChatView(bool show) = 0;

    // An empty maker brings the stand-in back.
    static void setMaker(Maker maker);
    static std::shared_ptr<MVLiveChatPanel> make(const std::shared_ptr<MVLiveBaseSession>& session);
};
