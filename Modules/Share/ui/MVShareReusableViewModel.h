#pragma once

#include "Chat/MVCheckInShareModel.h"

#include "ui/Geometry.h"

#include <memory>
#include <optional>
#include <string>

// What the full-page share sheet's header shows: its kind (the header view class), its size and its texts.
class MVShareReusableViewModel {
public:
    static constexpr double kDefaultHeight = 168;
    static constexpr double kCheckInHeight = 278;
    // The live header keeps the picture's proportions: 252 high on a 375-point-wide screen.
    static constexpr double kLiveHeightAt375 = 252;

    static std::shared_ptr<MVShareReusableViewModel> initDefaultModelViewWithTitle(std::string title, std::string tip,
                                                                                   std::string separator);
    static std::shared_ptr<MVShareReusableViewModel>
    initCheckInModelViewWithTitle(std::string title, std::shared_ptr<const MVCheckInShareModel> checkInShare,
                                  std::string separator);
    static std::shared_ptr<MVShareReusableViewModel>
    initLiveModelViewWithTitle(std::string title, std::string imageUrl, std::string rulesUrl, std::string separator);

    const ui::Size& viewSize() const { return viewSize_; }
    // The header view's class name, also its reuse identifier.
    const std::string& reusableViewClass() const { return reusableViewClass_; }
    const std::string& title() const { return title_; }
    const std::string& separator() const { return separator_; }
    const std::string& tip() const { return tip_; }
    const std::shared_ptr<const MVCheckInShareModel>& checkInShare() const { return checkInShare_; }
    const std::string& imageUrl() const { return imageUrl_; }
    const std::string& rulesUrl() const { return rulesUrl_; }

private:
    ui::Size viewSize_;
    std::string reusableViewClass_;
    std::string title_;
    std::string separator_;
    std::string tip_;
    std::shared_ptr<const MVCheckInShareModel> checkInShare_;
    std::string imageUrl_;
    std::string rulesUrl_;
};
