#pragma once

#include "Interface/Base/MVAutoHideKeyboardViewController.h"
#include "Interface/TextField/MVDefaultTextField.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/TextField.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

class MVTeacherCreateLiveSetPriceViewController;

class MVTeacherCreateLiveSetPriceViewControllerDelegate {
public:
    virtual ~MVTeacherCreateLiveSetPriceViewControllerDelegate() = default;
    virtual void controllerDidFinishedWithPrice(MVTeacherCreateLiveSetPriceViewController& controller,
                                                int64_t price) = 0;
};

// The entry price of a new live, typed in yuan with at most two decimals ("," counts as "."), handed back in
// whole cents. The screen keeps no value: each visit starts empty, and its opener pops it.
class MVTeacherCreateLiveSetPriceViewController : public MVAutoHideKeyboardViewController,
                                                  public ui::TextFieldDelegate {
public:
    static constexpr const char* kClassName = "MVTeacherCreateLiveSetPriceViewController";
    static constexpr int64_t kDecimals = 2;

    // The cents of a typed amount, rounded to the nearest cent; a lone point is 0. Nothing for a text that is not
    // an amount or whose cents do not fit in 64 bits.
    static std::optional<int64_t> centsFromPriceText(std::string_view text);

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void onOk();

    bool textFieldShouldChangeCharactersInRange(ui::TextField& textField, ui::TextRange range,
                                                const std::string& replacementString) override;
    std::optional<bool> textFieldShouldReturn(ui::TextField& textField) override;

    std::shared_ptr<MVTeacherCreateLiveSetPriceViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<MVTeacherCreateLiveSetPriceViewControllerDelegate>& delegate) {
        delegate_ = delegate;
    }
    const std::shared_ptr<MVDefaultTextField>& priceTextField() const { return priceTextField_; }
    const std::shared_ptr<ui::Label>& hintLabel() const { return hintLabel_; }
    const std::shared_ptr<ui::Button>& bnOk() const { return bnOk_; }

private:
    std::shared_ptr<MVDefaultTextField> priceTextField_;
    std::shared_ptr<ui::Label> hintLabel_;
    std::shared_ptr<ui::Button> bnOk_;
    std::weak_ptr<MVTeacherCreateLiveSetPriceViewControllerDelegate> delegate_;
};
