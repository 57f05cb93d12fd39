#pragma once

#include "Interface/Cell/QBTableViewCell.h"
#include "platform/KeyValueObserving.h"
#include "ui/Label.h"

// A title with a grey detail at the right. The detail starts hidden and shows as soon as it is given a text.
class MVTitleDetailTableViewCell : public MVTableViewCell, public platform::KeyValueObserver {
public:
    static constexpr const char* kClassName = "MVTitleDetailTableViewCell";

    static std::shared_ptr<MVTitleDetailTableViewCell> cell();
    // 44, 60 on a pad.
    static double classCellHeight();

    MVTitleDetailTableViewCell();
    ~MVTitleDetailTableViewCell() override;
    void awakeFromNib() override;

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& detailLabel() const { return detailLabel_; }

    void observeValueForKeyPath(const std::string& keyPath, platform::KeyValueObservable* object,
                                const platform::KeyValueChange& change, void* context) override;

private:
    void buildUI();

    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> detailLabel_;
    bool watching_ = false;
};
