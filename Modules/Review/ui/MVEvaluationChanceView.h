#pragma once

#include "Interface/PopView/QBPopView.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <memory>

class MVEvaluationChanceView;

class MVEvaluationChanceViewDelegate {
public:
    virtual ~MVEvaluationChanceViewDelegate() = default;
    virtual void okClickedWithEvaluationChanceView(MVEvaluationChanceView& view) = 0;
    virtual void cancelClickedWithEvaluationChanceView(MVEvaluationChanceView& view) = 0;
};

// The evaluation offer: two titles, the body and the OK button from the server configuration, over a glow. Only
// its buttons answer, and neither closes it: the host hides it. Make it with
// QBPopView::create<MVEvaluationChanceView>(delegate), then show(). Main run loop only.
class MVEvaluationChanceView : public QBPopView {
public:
    static constexpr const char* kNibName = "MVEvaluationChanceView";
    static constexpr double kWidth = 270;

    explicit MVEvaluationChanceView(const std::shared_ptr<MVEvaluationChanceViewDelegate>& delegate);

    void onOk(ui::Control& sender);
    void onCancel(ui::Control& sender);

    std::shared_ptr<ui::Label> firstTitleLabel() const { return firstTitleLabel_.lock(); }
    std::shared_ptr<ui::Label> secondTitleLabel() const { return secondTitleLabel_.lock(); }
    std::shared_ptr<ui::Label> contentLabel() const { return contentLabel_.lock(); }
    std::shared_ptr<ui::Button> bnOk() const { return bnOk_.lock(); }
    std::shared_ptr<ui::Button> bnCancel() const { return bnCancel_.lock(); }
    const std::shared_ptr<ui::ImageView>& effectImageView() const { return effectImageView_; }

private:
    static void registerNib();

    std::weak_ptr<MVEvaluationChanceViewDelegate> delegate_;
    std::weak_ptr<ui::Label> firstTitleLabel_;
    std::weak_ptr<ui::Label> secondTitleLabel_;
    std::weak_ptr<ui::Label> contentLabel_;
    std::weak_ptr<ui::Button> bnOk_;
    std::weak_ptr<ui::Button> bnCancel_;
    std::shared_ptr<ui::ImageView> effectImageView_;
};
