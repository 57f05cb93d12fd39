#pragma once

#include "Interface/Navigation/QBScreenLeaveWatch.h"

#include "platform/MainLoopChecker.h"
#include "platform/Responds.h"
#include "ui/Button.h"
#include "ui/Nib.h"
#include "ui/View.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QBPopView;

// Told of the backdrop tap and of the end of the hide. Both operations are optional: a delegate that leaves
// one out answers false for its selector in respondsToSelector and is then not called.
class QBPopViewDelegate : public platform::Responder {
public:
    static constexpr std::string_view kBackdropDidClickedSelector = "backdropDidClicked:";
    static constexpr std::string_view kViewDidHideSelector = "viewDidHide:";

    // The backdrop was tapped while taps close the pop-up; the hide starts right after.
    virtual void backdropDidClicked(QBPopView& /*popView*/) {}
    // The hide is over; the pop-up leaves its host right after.
    virtual void viewDidHide(QBPopView& /*popView*/) {}
};

// The base of every pop-up: a layer as large as its host view holding a dimmed backdrop and one content view,
// centred and fading (gravity 1) or at the bottom and sliding (any other gravity). The host holds the pop-up
// as a subview from creation until the hide ends, so nobody else has to keep a shown pop-up alive. Each
// pop-up is shown once. Main run loop only.
//
// Made through QBPopView::create<T>(...), which adds the new pop-up, hidden, to its host.
class QBPopView : public ui::View, public ui::NibOwner {
public:
    static constexpr int64_t kGravityCenter = 1;
    static constexpr int64_t kGravityBottom = 2;
    static constexpr double kDefaultAnimatedDuration = 0.2;
    static constexpr double kCenterGap = 25;
    static constexpr double kCornerRadius = 4;

    // Without a host: the window of the top-most screen (see topMostHostView).
    QBPopView();
    explicit QBPopView(const std::shared_ptr<ui::View>& superView);
    ~QBPopView() override;

    template <class T = QBPopView, class... Args> static std::shared_ptr<T> create(Args&&... args) {
        MV_CHECK_MAIN_LOOP();
        auto popView = std::make_shared<T>(std::forward<Args>(args)...);
        popView->attachToSuperView();
        return popView;
    }

    // The key window's root screen, followed through the screens it presents; the window of the last one's
    // view. The key window itself when it has no root screen.
    static std::shared_ptr<ui::View> topMostHostView();

    // --- content ---
    // The layout of that name with the pop-up as owner; its first top-level view becomes the content, at
    // mid-height with the given height and a side gap (25 centred, 0 at the bottom, or what centres the
    // width). A centred pop-up rounds the content's corners.
    void loadPopViewNibNamed(const std::string& name);
    void loadPopViewNibNamed(const std::string& name, double popViewHeight);
    void loadPopViewNibNamedPopViewHeightPopViewWidth(const std::string& name, double popViewHeight,
                                                      double popViewWidth);
    void loadPopViewNibNamed(const std::string& name, double popViewHeight, double horizontalGap);
    // The content's height from its constraints at the width, centred on the main screen.
    void heightToFitWithWidth(double width);

    // --- showing and hiding ---
    void show() { showWithAnimate(true); }
    void showWithAnimate(bool animated);
    // Animated when the show was; the delegate hears viewDidHide: just before the pop-up leaves its host,
    // also when the animation is cut short. A second hide while one runs does nothing.
    void hide();
    // The poses: start is hidden (faded out, or below the bottom edge), end is shown.
    virtual void showStart();
    virtual void showEnd();
    virtual void hideStart() { showEnd(); }
    virtual void hideEnd() { showStart(); }

    // The backdrop tap (a touch-down on the content button that the content did not take).
    void onContentView();
    // Ties the pop-up to the screen the user sees now: once that screen goes (back, a dismissal, another tab),
    // the pop-up hides as well. For pickers that fill in a field of that screen; a pop-up that speaks for the
    // whole application (an alert of the account, the update prompt) does not ask for it.
    void hideWithCurrentScreen();

    // --- properties ---
    std::shared_ptr<ui::View> superView() const { return superView_.lock(); }
    const std::shared_ptr<ui::View>& maskView() const { return maskView_; }
    const std::shared_ptr<ui::Button>& contentView() const { return contentView_; }
    bool animated() const { return animated_; }
    const ui::Rect& popViewFrame() const { return popViewFrame_; }
    void setPopViewFrame(const ui::Rect& frame) { popViewFrame_ = frame; }
    std::shared_ptr<QBPopViewDelegate> popViewDelegate() const { return popViewDelegate_.lock(); }
    void setPopViewDelegate(const std::shared_ptr<QBPopViewDelegate>& delegate) { popViewDelegate_ = delegate; }
    const std::shared_ptr<ui::View>& popView() const { return popView_; }
    void setPopView(std::shared_ptr<ui::View> view) { popView_ = std::move(view); }
    const std::optional<ui::Color>& maskColor() const { return maskColor_; }
    void setMaskColor(const ui::Color& color);
    int64_t gravity() const { return gravity_; }
    void setGravity(int64_t gravity) { gravity_ = gravity; }
    double animatedDuration() const { return animatedDuration_; }
    void setAnimatedDuration(double duration) { animatedDuration_ = duration; }
    bool dismissesOnBackdropTap() const { return dismissesOnBackdropTap_; }
    void setDismissesOnBackdropTap(bool dismisses);

    bool isShown() const { return shown_; }
    bool isHiding() const { return hiding_; }

protected:
    bool isCentered() const { return gravity_ == kGravityCenter; }
    // Runs once create() has added the pop-up to its host: set-up that needs a shared reference goes here.
    virtual void didAttach() {}

private:
    void build();
    void attachToSuperView();
    void didHide();

    // The host holds the pop-up; holding it back weakly keeps a never-shown pop-up from pinning its window.
    std::weak_ptr<ui::View> superView_;
    std::shared_ptr<ui::View> maskView_;
    std::shared_ptr<ui::Button> contentView_;
    std::shared_ptr<ui::View> popView_;
    std::weak_ptr<QBPopViewDelegate> popViewDelegate_;
    std::optional<ui::Color> maskColor_;
    ui::Rect popViewFrame_;
    int64_t gravity_ = kGravityCenter;
    double animatedDuration_ = kDefaultAnimatedDuration;
    std::unique_ptr<QBScreenLeaveWatch> screenWatch_;
    bool dismissesOnBackdropTap_ = true;
    bool animated_ = false;
    bool shown_ = false;
    bool hiding_ = false;
    bool hidden_ = false;
};
