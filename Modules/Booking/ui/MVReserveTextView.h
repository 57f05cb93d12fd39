#pragma once

#include "platform/KeyValueObserving.h"
#include "ui/Label.h"
#include "ui/TextView.h"

#include <memory>
#include <string>

// The booking forms' text view: a grey placeholder while empty, whoever the delegate is, in a rounded box with a
// thin border.
class MVReserveTextView : public ui::TextView, public platform::KeyValueObserver {
public:
    static constexpr double kCornerRadius = 5;
    static constexpr double kBorderWidth = 0.5;

    MVReserveTextView();
    ~MVReserveTextView() override;

    const std::string& placeholder() const { return placeholderLabel_->text(); }
    void setPlaceholder(const std::string& placeholder);
    const std::shared_ptr<ui::Label>& placeholderLabel() const { return placeholderLabel_; }

    void layoutSubviews() override;
    void observeValueForKeyPath(const std::string& keyPath, platform::KeyValueObservable* object,
                                const platform::KeyValueChange& change, void* context) override;

private:
    void updatePlaceholder();

    std::shared_ptr<ui::Label> placeholderLabel_;
};
