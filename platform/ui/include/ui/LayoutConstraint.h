#pragma once

#include "ui/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class View;

// Numbered as the platform numbers them. Leading and trailing are left and right (left-to-right text only).
enum class LayoutAttribute {
    NotAnAttribute = 0,
    Left = 1,
    Right = 2,
    Top = 3,
    Bottom = 4,
    Leading = 5,
    Trailing = 6,
    Width = 7,
    Height = 8,
    CenterX = 9,
    CenterY = 10,
};

// Whether the attribute lies on the x axis (left, right, leading, trailing, width, centre x).
bool isHorizontalAttribute(LayoutAttribute attribute);

// Only Equal takes part in solving; the inequalities are accepted so callers compile, logged once per
// constraint and left out.
enum class LayoutRelation { LessThanOrEqual = -1, Equal = 0, GreaterThanOrEqual = 1 };

using LayoutPriority = float;
inline constexpr LayoutPriority kLayoutPriorityRequired = 1000;
inline constexpr LayoutPriority kLayoutPriorityDefaultHigh = 750;
inline constexpr LayoutPriority kLayoutPriorityDefaultLow = 250;
inline constexpr LayoutPriority kLayoutPriorityFittingSizeLevel = 50;

// The smallest size the constraints allow.
inline constexpr Size kLayoutFittingCompressedSize{0, 0};

// A linear relation between two view attributes: first = multiplier × second + constant.
//
// Solving is a linear equality system per layout pass (both axes at once, so height = k × width works).
// Required constraints (priority 1000) are solved first; one that contradicts those before it (in creation
// order) is dropped and logged once. Lower priorities, then intrinsic content sizes, then the views' current
// frames fill in only what the required ones leave open, in that order.
//
// Held by std::shared_ptr; the view it is installed on owns it, and its items are held weakly. Main run loop
// only.
class LayoutConstraint : public std::enable_shared_from_this<LayoutConstraint> {
    struct Token {};

public:
    LayoutConstraint(Token, const std::shared_ptr<View>& item, LayoutAttribute attribute, LayoutRelation relation,
                     const std::shared_ptr<View>& toItem, LayoutAttribute toAttribute, double multiplier,
                     double constant);
    ~LayoutConstraint();

    // None (and a log line) for shapes the platform refuses: no first item, a position attribute without a
    // second item, or a position paired with a size or with the other axis.
    static std::shared_ptr<LayoutConstraint> constraintWithItem(const std::shared_ptr<View>& item,
                                                                LayoutAttribute attribute, LayoutRelation relation,
                                                                const std::shared_ptr<View>& toItem,
                                                                LayoutAttribute toAttribute, double multiplier,
                                                                double constant);

    std::shared_ptr<View> firstItem() const { return firstItem_.lock(); }
    LayoutAttribute firstAttribute() const { return firstAttribute_; }
    LayoutRelation relation() const { return relation_; }
    std::shared_ptr<View> secondItem() const { return secondItem_.lock(); }
    LayoutAttribute secondAttribute() const { return secondAttribute_; }
    double multiplier() const { return multiplier_; }

    double constant() const { return constant_; }
    // Marks the views whose frames depend on it for layout; the next layout pass applies it.
    void setConstant(double constant);

    LayoutPriority priority() const { return priority_; }
    void setPriority(LayoutPriority priority);

    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }

    // Installed on a view that is still alive.
    bool isActive() const;
    // On: installs it on the nearest common ancestor of its items (a log line when they share none).
    // Off: removes it from the view it is installed on.
    void setActive(bool active);
    // The view it is installed on, or none.
    std::shared_ptr<View> installedView() const { return holder_.lock(); }

    static void activateConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
    static void deactivateConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);

    // Creation order; the solver adds equations in it so that results do not depend on container order.
    uint64_t sequence() const { return sequence_; }

private:
    friend void addConstraint(View& view, const std::shared_ptr<LayoutConstraint>& constraint);
    friend void removeConstraint(View& view, const std::shared_ptr<LayoutConstraint>& constraint);
    friend class LayoutSolver;
    void markItemsForLayout() const;

    std::weak_ptr<View> firstItem_;
    LayoutAttribute firstAttribute_;
    LayoutRelation relation_;
    std::weak_ptr<View> secondItem_;
    LayoutAttribute secondAttribute_;
    double multiplier_;
    double constant_;
    LayoutPriority priority_ = kLayoutPriorityRequired;
    std::string identifier_;
    std::weak_ptr<View> holder_;
    uint64_t sequence_;
    bool warnedConflict_ = false;
    bool warnedRelation_ = false;
};

using LayoutConstraintRef = std::shared_ptr<LayoutConstraint>;

// The view side, as the platform's view operations. A constraint installed elsewhere moves to this view.
void addConstraint(View& view, const std::shared_ptr<LayoutConstraint>& constraint);
void addConstraints(View& view, const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
// Only a constraint installed on this view is removed.
void removeConstraint(View& view, const std::shared_ptr<LayoutConstraint>& constraint);
void removeConstraints(View& view, const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
// The constraints installed on the view, in the order they were added.
std::vector<std::shared_ptr<LayoutConstraint>> constraints(const View& view);
// The active constraints that name the view as an item, wherever they are installed, in creation order.
std::vector<std::shared_ptr<LayoutConstraint>> constraintsAffectingView(const View& view);

// The size the view's constraints give it, with its own frame ignored: its subtree's constraints (those that
// reach outside it are left out), intrinsic sizes at the solved widths, and the target size for whatever
// stays open. With kLayoutFittingCompressedSize, sizes the constraints leave open are 0. Frames are not
// changed. Runs updateConstraintsIfNeeded on the view first.
Size systemLayoutSizeFittingSize(View& view, Size targetSize);

// A small builder: anchor(view, LayoutAttribute::Top).equalTo(anchor(other, LayoutAttribute::Top), 8).
// The constraints it makes are not active yet.
struct LayoutAnchor {
    std::shared_ptr<View> view;
    LayoutAttribute attribute = LayoutAttribute::NotAnAttribute;

    std::shared_ptr<LayoutConstraint> equalTo(const LayoutAnchor& other, double constant = 0) const;
    std::shared_ptr<LayoutConstraint> equalTo(const LayoutAnchor& other, double multiplier, double constant) const;
    // Size attributes only.
    std::shared_ptr<LayoutConstraint> equalToConstant(double constant) const;
};

inline LayoutAnchor anchor(const std::shared_ptr<View>& view, LayoutAttribute attribute) {
    return {view, attribute};
}

} // namespace ui
