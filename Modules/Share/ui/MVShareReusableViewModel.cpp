/*
 * Builds the header's model in one of three kinds. Each factory fixes the size, names the header
 * view class and stores the texts that kind uses, leaving the other fields empty or null. The size
 * comes from the main screen's width at the time of the call, so a model kept across a width
 * change keeps its old size.
 */
#include "ShareUI/MVShareReusableViewModel.h"

#include "ui/Screen.h"

#include <utility>

namespace {

double screenWidth() {
    return ui::Screen::main().size().width;
}

} // namespace

std::shared_ptr<MVShareReusableViewModel>
MVShareReusableViewModel::initDefaultModelViewWithTitle(std::string title, std::string tip, std::string separator) {
    auto model = std::make_shared<MVShareReusableViewModel>();
    model->viewSize_ = {screenWidth(), kDefaultHeight};
    model->reusableViewClass_ = "MVShareDefaultReusableView";
    model->title_ = std::move(title);
    model->tip_ = std::move(tip);
    model->separator_ = std::move(separator);
    return model;
}

// The check-in details are shared, not copied, and a null pointer is stored as it is. The tip
// stays empty for this kind.
std::shared_ptr<MVShareReusableViewModel> MVShareReusableViewModel::initCheckInModelViewWithTitle(
    std::string title, std::shared_ptr<const MVCheckInShareModel> checkInShare, std::string separator) {
    auto model = std::make_shared<MVShareReusableViewModel>();
    model->viewSize_ = {screenWidth(), kCheckInHeight};
    model->reusableViewClass_ = "MVShareCheckInReusableView";
    model->title_ = std::move(title);
    model->checkInShare_ = std::move(checkInShare);
    model->separator_ = std::move(separator);
    return model;
}

std::shared_ptr<MVShareReusableViewModel> MVShareReusableViewModel::initLiveModelViewWithTitle(std::string title,
                                                                                               std::string imageUrl,
                                                                                               std::string rulesUrl,
                                                                                               std::string separator) {
    auto model = std::make_shared<MVShareReusableViewModel>();
    const double width = screenWidth();
    // The height follows the width, unlike the fixed heights of the other kinds: a 320-point
    // screen gives 320 × 252 / 375 = 215.04.
    model->viewSize_ = {width, width * kLiveHeightAt375 / 375};
    model->reusableViewClass_ = "MVShareLiveReusableView";
    model->title_ = std::move(title);
    model->imageUrl_ = std::move(imageUrl);
    model->rulesUrl_ = std::move(rulesUrl);
    model->separator_ = std::move(separator);
    return model;
}
