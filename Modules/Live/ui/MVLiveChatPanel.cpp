#include "LiveUI/MVLiveChatPanel.h"
#include "LiveUI/MVLiveLayout.h"
#include "LiveUI/MVLiveStyle.h"

#include "Interface/Base/MVViewController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"

#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "ui/Font.h"
#include "ui/Label.h"

namespace {

using A = ui::LayoutAttribute;

// A function-local static is built on first use, so the slot is ready even for a caller that runs
// during static initialisation. It starts empty.
MVLiveChatPanel::Maker& installedMaker() {
    static MVLiveChatPanel::Maker maker;
    return maker;
}

// Stands in for the comments: a clear layer with one line above the bottom bar, so the video stays visible.
class MVLiveChatStandInPanel final : public MVViewController, public MVLiveChatPanel {
public:
    // Negative offsets go up from the bottom edge: the line ends 90 points above it.
    static constexpr double kLineBottom = -90;

    void viewDidLoad() override {
        MVViewController::viewDidLoad();
        UIViewControllerCustomNavigationBar::qb_navigationBar(*this)->setHidden(true);
        view()->setBackgroundColor(ui::Color::clearColor());
        // The panel fills its superview, so it must not take the touches meant for the room's
        // views.
        view()->setUserInteractionEnabled(false);
        label_ = ui::View::create<ui::Label>();
        label_->setFont(ui::Font::systemFontOfSize(13));
        label_->setTextColor(MVLiveStyle::kPanelNote);
        label_->setText(platform::localized(MVPlaceholderViewController::kNotBuiltText));
        label_->setTranslatesAutoresizingMaskIntoConstraints(false);
        view()->addSubview(label_);
        MVLiveLayout::pin(label_, A::Left, view(), A::Left, 15);
        MVLiveLayout::pin(label_, A::Bottom, view(), A::Bottom, kLineBottom);
        // setIsShowChatView() may have run before there was a label; show_ has kept its answer.
        label_->setHidden(!show_);
    }
    // The base version is not called, so its work on appearing does not run for this embedded
    // panel.
    void viewWillAppear(bool) override {}

    std::shared_ptr<ui::ViewController> viewController() override { return sharedFrom(this); }
    void addViewControllerToParentViewController(const std::shared_ptr<ui::ViewController>& parent,
                                                 const std::shared_ptr<ui::View>& superview) override {
        if (!parent || !superview)
            return;
        parent->addChildViewController(sharedFrom(this));
        const auto root = view();
        root->setTranslatesAutoresizingMaskIntoConstraints(false);
        // Index 0 keeps the room's other views in front.
        superview->insertSubviewAt(root, 0);
        MVLiveLayout::pinEdges(root, superview);
        didMoveToParentViewController(parent.get());
    }
    void setDelegate(const std::weak_ptr<MVLiveChatViewControllerDelegate>&) override {}
    void showKeyboard() override {}
    bool isShowChatView() const override { return show_; }
    void setIsShowChatView(bool show) override {
        show_ = show;
        if (label_)
            label_->setHidden(!show);
    }

private:
    std::shared_ptr<ui::Label> label_;
    bool show_ = true;
};

} // namespace

void MVLiveChatPanel::setMaker(Maker maker) {
    MV_CHECK_MAIN_LOOP();
    installedMaker() = std::move(maker);
}

// A maker that returns null counts as no maker, so callers get a panel either way.
std::shared_ptr<MVLiveChatPanel> MVLiveChatPanel::make(const std::shared_ptr<MVLiveBaseSession>& session) {
    MV_CHECK_MAIN_LOOP();
    if (const auto& maker = installedMaker())
        if (auto panel = maker(session))
            return panel;
    return std::make_shared<MVLiveChatStandInPanel>();
}
