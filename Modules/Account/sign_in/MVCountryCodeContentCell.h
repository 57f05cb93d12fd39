#pragma once

#include "Interface/Cell/QBTableViewCell.h"
#include "ui/Label.h"

#include <memory>
#include <string>

// A row of the region picker: the country's name.
class MVCountryCodeContentCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVCountryCodeContentCell";

    // From the layout registered under the class name (registered on first use).
    static std::shared_ptr<MVCountryCodeContentCell> cell();

    MVCountryCodeContentCell();

    const std::string& title() const { return title_; }
    // Stores the text and shows it.
    void setTitle(std::string title);

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }

private:
    std::string title_;
    std::shared_ptr<ui::Label> titleLabel_;
};
