/*
 * Declares a header view and the delegate interface through which it reports chip taps. The header
 * is itself the delegate of its chip strip, so a tap passes from the strip to the header and on to
 * the page. Objects must come from the factory, which creates the subviews the other methods use.
 */
#pragma once

#include "CatalogueUI/MVCourseSubsubjectsView.h"

#include "Course/MVCourseSubSubjectModel.h"

#include "Interface/ImageView/MVImageView.h"
#include "ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Needed because the delegate's method names the view before its class is defined.
class MVSubjectOrGroupHeaderView;

class MVSubjectOrGroupHeaderViewDelegate {
public:
    virtual ~MVSubjectOrGroupHeaderViewDelegate() = default;
    // Optional: the group page shows no chips.
    virtual void labelClickedAtView(MVSubjectOrGroupHeaderView& /*view*/,
                                    const std::shared_ptr<MVCourseSubSubjectModel>& /*subsubject*/) {}
};

// The stretchable cover of the subject and group pages: the picture filling the header and, for a subject, the
// sub-subject chips along its bottom.
class MVSubjectOrGroupHeaderView : public ui::View, public MVCourseSubsubjectsViewDelegate {
public:
    static constexpr double kChipsBottom = 12;

    static std::shared_ptr<MVSubjectOrGroupHeaderView> subjectOrGroupHeaderView();

    void setViewWithImageUrl(const std::optional<std::string>& imageUrl);
    // Replaces the picture, chips and selection together, while the shorter overload changes only
    // the picture. A null selectSubsubject means that no chip is marked.
    void setViewWithImageUrl(const std::optional<std::string>& imageUrl,
                             const std::vector<std::shared_ptr<MVCourseSubSubjectModel>>& subsubjects,
                             const std::shared_ptr<MVCourseSubSubjectModel>& selectSubsubject);

    void layoutSubviews() override;
    void labelClickedAtView(MVCourseSubsubjectsView& view,
                            const std::shared_ptr<MVCourseSubSubjectModel>& userLabel) override;

    // Held weakly, so a page that owns this header and is also its delegate does not form an
    // ownership cycle with it.
    void setDelegate(std::weak_ptr<MVSubjectOrGroupHeaderViewDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::shared_ptr<MVImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<MVCourseSubsubjectsView>& subsubjectsView() const { return subsubjectsView_; }
    const std::vector<std::shared_ptr<MVCourseSubSubjectModel>>& subsubjects() const { return subsubjects_; }
    const std::shared_ptr<MVCourseSubSubjectModel>& selectSubsubject() const { return selectSubsubject_; }

private:
    // Called once, by the factory; until then imageView_ and subsubjectsView_ are null.
    void build();
    void refreshSelection();

    std::shared_ptr<MVImageView> imageView_;
    std::shared_ptr<MVCourseSubsubjectsView> subsubjectsView_;
    // Entry i belongs to the strip's button i, so the order must stay the one given to the strip.
    std::vector<std::shared_ptr<MVCourseSubSubjectModel>> subsubjects_;
    std::shared_ptr<MVCourseSubSubjectModel> selectSubsubject_;
    std::weak_ptr<MVSubjectOrGroupHeaderViewDelegate> delegate_;
};
