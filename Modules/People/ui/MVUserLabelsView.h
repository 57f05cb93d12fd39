#pragma once

#include "People/MVUserLabelModel.h"

#include "ui/Button.h"
#include "ui/View.h"

#include <memory>
#include <string>
#include <vector>

class MVUserLabelsView;

class MVUserLabelsViewDelegate {
public:
    virtual ~MVUserLabelsViewDelegate() = default;
    virtual void labelClickedAtView(MVUserLabelsView& view, const std::shared_ptr<MVUserLabelModel>& userLabel) = 0;
};

// Tags as buttons in wrapping lines: 15 points in from each side, buttons and lines 10 apart, no button wider
// than the view less 30. Buttons carry their tag's position plus 1 as view tag and are kept for reuse; the
// view has no fold of its own.
class MVUserLabelsView : public ui::View {
public:
    static constexpr double kSideInset = 15;
    static constexpr double kGap = 10;
    static constexpr double kFontSize = 14;
    static constexpr double kTitleInset = 8;

    using Labels = std::vector<std::shared_ptr<MVUserLabelModel>>;

    void setViewWithLabels(const Labels& labels, double viewWidth);
    static int numberOfLinesWithLabels(const Labels& labels, double viewWidth);
    static double viewHeightWithLabels(const Labels& labels, double viewWidth);

    static std::shared_ptr<ui::Button> createLabelButton();
    static void button(ui::Button& button, const std::string& title, double viewWidth);
    // None when the index is not below the number of tags.
    std::shared_ptr<ui::Button> lableButtonWithIndex(size_t index);

    void onButton(ui::Control& sender);

    const Labels& labels() const { return labels_; }
    const std::vector<std::shared_ptr<ui::Button>>& buttons() const { return buttons_; }
    std::shared_ptr<MVUserLabelsViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<MVUserLabelsViewDelegate>& delegate) { delegate_ = delegate; }

private:
    Labels labels_;
    // Kept by position rather than found by view tag: hosts add views of their own with tags of their own.
    std::vector<std::shared_ptr<ui::Button>> buttons_;
    std::weak_ptr<MVUserLabelsViewDelegate> delegate_;
};
