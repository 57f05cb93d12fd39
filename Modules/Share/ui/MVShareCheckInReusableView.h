#pragma once

#include "ShareUI/MVShareReusableView.h"

#include "Interface/ImageView/MVAvatarImageView.h"

#include "ui/ImageView.h"
#include "ui/Text.h"

#include <cstdint>
#include <string>

// The header after a check-in: the logo, the student's avatar and name, the days and minutes practised (the
// numbers large and orange) over a wave.
class MVShareCheckInReusableView : public MVShareReusableView {
public:
    static constexpr const char* kClassName = "MVShareCheckInReusableView";
    static constexpr double kTextFontSize = 16;
    static constexpr double kNumberFontSize = 22;
    static constexpr double kWaveCornerRadius = 4;

    MVShareCheckInReusableView();

    void setViewWithReusableViewModel(const MVShareReusableViewModel& model) override;
    void layoutSubviews() override;

    // The format's "%@" filled with the number; the first place the number stands is large and orange.
    static ui::AttributedString numberLine(const std::string& format, int64_t number);

    const std::shared_ptr<ui::ImageView>& logoImageView() const { return logoImageView_; }
    const std::shared_ptr<MVAvatarImageView>& avatarImageView() const { return avatarImageView_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::Label>& dayLabel() const { return dayLabel_; }
    const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<ui::Label>& separatorLabel() const { return separatorLabel_; }
    const std::shared_ptr<ui::ImageView>& waveImageView() const { return waveImageView_; }

private:
    std::shared_ptr<ui::ImageView> logoImageView_;
    std::shared_ptr<MVAvatarImageView> avatarImageView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> dayLabel_;
    std::shared_ptr<ui::Label> timeLabel_;
    std::shared_ptr<ui::Label> separatorLabel_;
    std::shared_ptr<ui::ImageView> waveImageView_;
};
