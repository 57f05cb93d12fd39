#pragma once

#include "People/MVTeacherModel.h"

#include "Interface/Base/MVAutoHideKeyboardViewController.h"
#include "Interface/TextField/MVDefaultTextField.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/TextField.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The teacher types one per-minute price: the standard price, the trial price of a first call, or one
// student's exclusive price. Bounds come from the own profile each time and are compared in whole cents; the
// typed text is read as cents without passing through floating point. Main run loop only.
class MVChangePriceViewController : public MVAutoHideKeyboardViewController, public ui::TextFieldDelegate {
public:
    enum PriceType { Standard = 1, Trial = 2, Exclusive = 3 };
    static constexpr int64_t kLowestCents = 10;   // 0.1 yuan
    static constexpr int64_t kHighestCents = 500; // 5 yuan
    static constexpr double kFieldHeight = 44;

    // Types 1 and 2 only; any other type is taken as the standard price.
    explicit MVChangePriceViewController(int type);
    // The exclusive price of that student.
    explicit MVChangePriceViewController(std::shared_ptr<MVStudentPriceModel> student);
    static std::shared_ptr<MVChangePriceViewController> initWithType(int type);
    static std::shared_ptr<MVChangePriceViewController> initWithStudent(std::shared_ptr<MVStudentPriceModel> student);

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // Yuan to whole cents, halves away from zero; out-of-range and non-finite values saturate.
    static int64_t centsWithYuan(double yuan);
    // The leading amount of a typed text ("," read as "."), in cents; digits past the second decimal are
    // dropped, an empty or unreadable text is 0 and a huge one saturates.
    static int64_t centsWithText(std::string_view text);
    // Whether the field may hold the text: digits and at most one point ("," counts as one), no point first, no
    // zero before another digit at the start, at most `decimals` digits after the point. Empty is allowed.
    static bool isPriceText(std::string_view text, int decimals);

    int64_t minPriceCents() const;
    int64_t maxPriceCents() const;
    double minPrice() const { return static_cast<double>(minPriceCents()) / 100; }
    double maxPrice() const { return static_cast<double>(maxPriceCents()) / 100; }

    void onOk();

    bool textFieldShouldChangeCharactersInRange(ui::TextField& textField, ui::TextRange range,
                                                const std::string& replacementString) override;
    std::optional<bool> textFieldShouldReturn(ui::TextField& textField) override;

    int type() const { return type_; }
    const std::shared_ptr<MVStudentPriceModel>& student() const { return student_; }
    std::shared_ptr<MVDefaultTextField> priceTextField() const { return priceTextField_.lock(); }
    std::shared_ptr<ui::Label> hintLabel() const { return hintLabel_.lock(); }
    std::shared_ptr<ui::Button> bnOk() const { return bnOk_.lock(); }

private:
    void buildUI();
    void onOkButton(ui::Control&) { onOk(); }
    void sendChange(int64_t cents);
    void changeSucceeded(int64_t cents);

    int type_ = Standard;
    std::shared_ptr<MVStudentPriceModel> student_;
    std::weak_ptr<MVDefaultTextField> priceTextField_;
    std::weak_ptr<ui::Label> hintLabel_;
    std::weak_ptr<ui::Button> bnOk_;
};
