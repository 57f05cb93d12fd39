#pragma once

#include "Interface/Base/MVAutoHideKeyboardViewController.h"
#include "Interface/Base/MVViewController.h"
#include "Interface/TextField/MVDefaultTextField.h"

#include "ui/Label.h"
#include "ui/TextField.h"
#include "ui/TextView.h"

#include <memory>
#include <string>

// A text view with a grey placeholder while it is empty.
class MVTextView : public ui::TextView, public ui::TextViewDelegate {
public:
    MVTextView();
    void setPlaceholder(const std::string& placeholder);
    const std::shared_ptr<ui::Label>& placeholderLabel() const { return placeholderLabel_; }
    void updatePlaceholder();
    void layoutSubviews() override;
    void textViewDidChange(ui::TextView& textView) override;

private:
    std::shared_ptr<ui::Label> placeholderLabel_;
};

// The nickname: at most 8 display units after trimming, never empty.
class MVChangeNameController : public MVAutoHideKeyboardViewController, public ui::TextFieldDelegate {
public:
    static constexpr int64_t kMaxNameUnits = 8;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void onOk();
    std::optional<bool> textFieldShouldReturn(ui::TextField& textField) override;

    const std::shared_ptr<MVDefaultTextField>& nameTextField() const { return nameTextField_; }

private:
    std::shared_ptr<MVDefaultTextField> nameTextField_;
};

// The teacher's title: 16 UTF-16 units in a Chinese interface, 32 in any other; reviewed after saving.
class MVChangeTitleViewController : public MVViewController {
public:
    static constexpr size_t kMaxChineseUnits = 16;
    static constexpr size_t kMaxOtherUnits = 32;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void onOk();

    const std::shared_ptr<MVTextView>& textView() const { return textView_; }

private:
    std::shared_ptr<MVTextView> textView_;
};

// The self-introduction, sent as typed.
class MVChangeSignViewController : public MVViewController {
public:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void onOk();

    const std::shared_ptr<MVTextView>& textView() const { return textView_; }

private:
    std::shared_ptr<MVTextView> textView_;
};
