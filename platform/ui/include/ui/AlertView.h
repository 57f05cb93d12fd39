#pragma once

#include "ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class AlertView;
class ActionSheet;
class Button;
class Label;

// Every operation has the platform's default answer.
class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView& /*alertView*/, long /*buttonIndex*/) {}
    virtual void alertViewWillDismissWithButtonIndex(AlertView& /*alertView*/, long /*buttonIndex*/) {}
    virtual void alertViewDidDismissWithButtonIndex(AlertView& /*alertView*/, long /*buttonIndex*/) {}
};

class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(ActionSheet& /*sheet*/, long /*buttonIndex*/) {}
    virtual void actionSheetWillDismissWithButtonIndex(ActionSheet& /*sheet*/, long /*buttonIndex*/) {}
    virtual void actionSheetDidDismissWithButtonIndex(ActionSheet& /*sheet*/, long /*buttonIndex*/) {}
};

// What the platform's legacy alert and action sheet share: numbered buttons, a dimmed full-screen backdrop
// over the key window (or the given view), and the click → will dismiss → did dismiss sequence, the last
// one after the fade on the run loop's clock. A shown panel keeps itself alive until it has been dismissed.
class ButtonPanelView : public View {
public:
    static constexpr double kDismissDuration = 0.2;

    long addButtonWithTitle(const std::string& title);
    long numberOfButtons() const { return static_cast<long>(titles_.size()); }
    // Empty for an index out of range.
    std::string buttonTitleAtIndex(long index) const;
    long cancelButtonIndex() const { return cancelIndex_; }
    void setCancelButtonIndex(long index) { cancelIndex_ = index; }
    bool isVisible() const { return visible_; }
    const std::string& title() const { return title_; }

    // As a tap on the button: clicked, then dismissed with that index. Out of range or not shown: nothing.
    void tapButtonAtIndex(long index);
    // Dismissed without a click call.
    void dismissWithClickedButtonIndex(long index, bool animated);

    // The panels on screen, oldest first (for tests and the test driver).
    static std::vector<std::shared_ptr<ButtonPanelView>> visiblePanels();

    void layoutSubviews() override;

protected:
    explicit ButtonPanelView(std::string title);
    void showIn(const std::shared_ptr<View>& host);
    virtual void sendClicked(long index) = 0;
    virtual void sendWillDismiss(long index) = 0;
    virtual void sendDidDismiss(long index) = 0;
    // The content (title, message, buttons) is laid out in this box of the backdrop.
    virtual Rect panelRect() const = 0;
    // Lays out what comes between the title and the buttons, moving y past it.
    virtual void layoutContent(double& /*y*/, double /*width*/) {}
    void rebuildButtons();

    std::string title_;
    std::vector<std::string> titles_;
    long cancelIndex_ = -1;
    std::shared_ptr<View> panel_;
    std::shared_ptr<Label> titleLabel_;
    std::vector<std::shared_ptr<Button>> buttons_;

private:
    void finish(long index, bool animated);
    bool visible_ = false;
    bool dismissing_ = false;
};

class AlertView : public ButtonPanelView {
public:
    // The cancel button, when given, is button 0; the other titles follow.
    AlertView(std::string title, std::string message, const std::shared_ptr<AlertViewDelegate>& delegate,
              std::optional<std::string> cancelButtonTitle, const std::vector<std::string>& otherButtonTitles);

    const std::string& message() const { return message_; }
    long firstOtherButtonIndex() const { return firstOther_; }
    std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<AlertViewDelegate>& delegate) { delegate_ = delegate; }

    // Over the key window; without one the alert is listed as visible but drawn nowhere.
    void show();

protected:
    void sendClicked(long index) override;
    void sendWillDismiss(long index) override;
    void sendDidDismiss(long index) override;
    Rect panelRect() const override;
    void layoutContent(double& y, double width) override;

private:
    std::string message_;
    std::shared_ptr<Label> messageLabel_;
    std::weak_ptr<AlertViewDelegate> delegate_;
    long firstOther_ = -1;
};

class ActionSheet : public ButtonPanelView {
public:
    // Buttons in the platform's order: the destructive one first, then the others, the cancel one last.
    ActionSheet(std::string title, const std::shared_ptr<ActionSheetDelegate>& delegate,
                std::optional<std::string> cancelButtonTitle, std::optional<std::string> destructiveButtonTitle,
                const std::vector<std::string>& otherButtonTitles);

    long destructiveButtonIndex() const { return destructiveIndex_; }
    long firstOtherButtonIndex() const { return firstOther_; }
    std::shared_ptr<ActionSheetDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<ActionSheetDelegate>& delegate) { delegate_ = delegate; }

    // Covers the view's window (or the view when it is in none); a tap on the backdrop outside the sheet
    // counts as the cancel button (or dismisses with -1 when there is none).
    void showInView(const std::shared_ptr<View>& view);

    void touchesEnded(const std::vector<Touch*>& touches, const Event& event) override;

protected:
    void sendClicked(long index) override;
    void sendWillDismiss(long index) override;
    void sendDidDismiss(long index) override;
    Rect panelRect() const override;

private:
    std::weak_ptr<ActionSheetDelegate> delegate_;
    long destructiveIndex_ = -1;
    long firstOther_ = -1;
};

} // namespace ui
