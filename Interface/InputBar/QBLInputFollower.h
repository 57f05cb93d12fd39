#pragma once

#include "Interface/InputBar/QBLInputTextRules.h"

#include "platform/KeyValueObserving.h"
#include "platform/NotificationCenter.h"
#include "ui/GestureRecognizer.h"
#include "ui/LayoutConstraint.h"
#include "ui/ScrollView.h"
#include "ui/TextView.h"
#include "ui/View.h"

#include <functional>
#include <memory>
#include <string>

// What the input bar and the input wrapper share, owned by the view that uses it: the moving view follows the
// keyboard (or a custom panel in the keyboard's place) through one bottom constraint; the text view's height
// follows its text between a minimum and a maximum; a tap on a backdrop view or a drag of a scroll view by the
// user ends editing; and the typing rules apply (Return submits, "@" mentions). Every change of height or inset
// slides in 0.25 s. Main run loop only.
class QBLInputFollower : public platform::KeyValueObserver {
public:
    static constexpr double kDefaultInputTextViewMinHeight = 36;
    static constexpr double kDefaultInputTextViewMaxHeight = 112;
    static constexpr double kFrameAnimationDuration = 0.25;
    // The text view sits this far inside its bar, top and bottom, and left and right.
    static constexpr double kTextViewVerticalMargin = 10;
    static constexpr double kTextViewHorizontalMargin = 15;
    static constexpr double kHairlineHeight = 0.5;

    // What the owner tells the follower. Every callback runs only while the owner's view lives.
    struct Owner {
        std::weak_ptr<ui::View> view;
        // Lays out what moves; run inside the slide.
        std::function<void()> layout;
        // Whether the keyboard or the panel is up.
        std::function<bool()> isEditing;
        // A backdrop tap or a drag by the user.
        std::function<void()> endEditing;
        // The owner's frame, centre or bounds changed.
        std::function<void()> geometryChanged;
    };

    QBLInputFollower() = default;
    ~QBLInputFollower() override;

    // Starts watching the owner's geometry and the keyboard; a will-show of height 0 is ignored when asked.
    void follow(Owner owner, bool ignoreEmptyKeyboard);

    // ---- settings
    bool returnToSubmit = true;
    bool enableAt = true;
    double inputTextViewMinHeight = kDefaultInputTextViewMinHeight;
    double inputTextViewMaxHeight = kDefaultInputTextViewMaxHeight;
    // Back to the defaults above, with no backdrop view and the height not fixed.
    void resetSettings();

    // ---- following the keyboard
    const std::shared_ptr<ui::LayoutConstraint>& bottomConstraint() const { return bottomConstraint_; }
    void setBottomConstraint(std::shared_ptr<ui::LayoutConstraint> constraint) {
        bottomConstraint_ = std::move(constraint);
    }
    // Moves the bar up by inset (0 rests it), then hangs the backdrop tap on while the inset is above 0.
    void layoutWithBottomInset(double inset);
    void frameChanged();

    // ---- the custom panel: the owner places it; the follower keeps whether it shows
    const std::shared_ptr<ui::View>& customInputView() const { return customInputView_; }
    const std::shared_ptr<ui::LayoutConstraint>& customInputViewBottomConstraint() const {
        return customInputViewBottomConstraint_;
    }
    void setCustomInputView(std::shared_ptr<ui::View> panel, std::shared_ptr<ui::LayoutConstraint> bottomConstraint);
    bool isShowCustomInputView() const { return isShowCustomInputView_; }
    void setShowCustomInputView(bool shown) { isShowCustomInputView_ = shown; }
    // Up into the keyboard's place, or back down just out of sight; the owner moves the bar.
    void moveCustomInputView(bool up);

    // ---- text height
    const std::shared_ptr<ui::LayoutConstraint>& heightConstraint() const { return heightConstraint_; }
    // The text view's height constraint, at the minimum height.
    void constrainTextViewHeight(const std::shared_ptr<ui::View>& textView);
    bool isHeightFixed() const { return isHeightFixed_; }
    // Clamped to the minimum and the maximum; slides when the height changes.
    void setTextViewHeight(double height);
    void setFixedHeight(double height);
    void setHeightAuto(double contentHeight);
    // A content height the text view reported: followed unless it matches the view or the height is fixed.
    void contentHeightChanged(double contentHeight, double boundsHeight);
    // For a plain text view: follow its "contentSize".
    void watchContentSize(const std::shared_ptr<ui::TextView>& textView);

    // ---- ending editing
    std::shared_ptr<ui::View> cancelBackdropView() const { return cancelBackdropView_.lock(); }
    // A new tap recogniser each time, on the view at once when attachNow.
    void setCancelBackdropView(const std::shared_ptr<ui::View>& view, bool attachNow);
    const std::shared_ptr<ui::TapGestureRecognizer>& tapGestureRecognizer() const { return tapGestureRecognizer_; }
    const std::shared_ptr<ui::ScrollView>& cancelOnDragScrollView() const { return cancelOnDragScrollView_; }
    void setCancelOnDragScrollView(const std::shared_ptr<ui::ScrollView>& scrollView);

    // ---- typing
    bool shouldChangeText(ui::TextView& textView, ui::TextRange range, const std::string& replacement,
                          const QBLInputTextRules::Handlers& handlers) const;

    // ---- the look of a simple bar
    // The text view inside the bar with the margins above.
    static void placeTextView(const std::shared_ptr<ui::View>& bar, const std::shared_ptr<ui::View>& textView);
    // The grey hairline along the bar's top.
    static void addTopHairline(const std::shared_ptr<ui::View>& bar);

    void observeValueForKeyPath(const std::string& keyPath, platform::KeyValueObservable* object,
                                const platform::KeyValueChange& change, void* context) override;

private:
    void keyboardWillShow(const platform::Notification& notification);
    void keyboardWillHide();
    void stopWatching();

    Owner owner_;
    // The owner's view, kept raw to stop observing it while it is being destroyed.
    ui::View* observedView_ = nullptr;
    bool ignoreEmptyKeyboard_ = false;
    std::shared_ptr<ui::LayoutConstraint> bottomConstraint_;
    std::shared_ptr<ui::View> customInputView_;
    std::shared_ptr<ui::LayoutConstraint> customInputViewBottomConstraint_;
    bool isShowCustomInputView_ = false;
    std::shared_ptr<ui::LayoutConstraint> heightConstraint_;
    bool isHeightFixed_ = false;
    std::shared_ptr<ui::TextView> watchedTextView_;
    std::weak_ptr<ui::View> cancelBackdropView_;
    std::shared_ptr<ui::TapGestureRecognizer> tapGestureRecognizer_;
    std::shared_ptr<ui::ScrollView> cancelOnDragScrollView_;
};
