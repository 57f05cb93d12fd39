/*
 * Builds layout constraints, checks them and records them on views. A constraint from
 * constraintWithItem or an anchor starts inactive; setActive finds the closest common ancestor of
 * its items, and addConstraint stores a strong reference there and weak ones on the items. holder_
 * is what counts as being active, so addConstraint and removeConstraint change it together with
 * the lists. The solver reads the weak lists through constraintRefs, and markItemsForLayout
 * requests the passes in which a change takes effect.
 */
#include "ui/LayoutConstraint.h"

#include "ui/View.h"

#include "platform/MainLoopChecker.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace ui {

// Defined in LayoutSolver.cpp.
void installLayoutEngine();

namespace {

using Installed = std::vector<std::shared_ptr<LayoutConstraint>>;
using Refs = std::vector<std::weak_ptr<LayoutConstraint>>;
// Kept on the views: the installing view owns its constraints, each item knows them weakly.
const std::string kInstalledKey = "ui.LayoutConstraint.installed";
const std::string kRefsKey = "ui.LayoutConstraint.refs";

// Starts at 1 and grows by one per constructed constraint, giving the solver a creation order to
// sort by. The plain counter relies on creation staying on the main loop, which constraintWithItem
// checks.
uint64_t nextSequence() {
    static uint64_t sequence = 0;
    return ++sequence;
}

bool isSizeAttribute(LayoutAttribute a) {
    return a == LayoutAttribute::Width || a == LayoutAttribute::Height;
}

// Looks the list up again after storing it, so the returned reference points at the view's own
// object and not at the temporary.
template <class T> T& associatedList(View& view, const std::string& key) {
    if (auto* list = view.associatedValue<T>(key))
        return *list;
    view.setAssociatedValue(key, T{});
    return *view.associatedValue<T>(key);
}

void addRef(View& item, const std::shared_ptr<LayoutConstraint>& constraint) {
    auto& refs = associatedList<Refs>(item, kRefsKey);
    // Entries of destroyed constraints go first, so the list does not grow as constraints come and
    // go.
    std::erase_if(refs, [](const std::weak_ptr<LayoutConstraint>& r) { return r.expired(); });
    // A constraint with the same view on both sides, such as width = 2 × height, arrives here
    // twice but must be listed once.
    for (auto& r : refs)
        if (r.lock() == constraint)
            return;
    refs.push_back(constraint);
}

void removeRef(View& item, const LayoutConstraint* constraint) {
    if (auto* refs = item.associatedValue<Refs>(kRefsKey))
        std::erase_if(*refs, [constraint](const std::weak_ptr<LayoutConstraint>& r) {
            auto locked = r.lock();
            return !locked || locked.get() == constraint;
        });
}

} // namespace

// NotAnAttribute also gives false, so false means vertical only once that value has been ruled
// out, as constraintWithItem does before it compares axes.
bool isHorizontalAttribute(LayoutAttribute a) {
    switch (a) {
    case LayoutAttribute::Left:
    case LayoutAttribute::Right:
    case LayoutAttribute::Leading:
    case LayoutAttribute::Trailing:
    case LayoutAttribute::Width:
    case LayoutAttribute::CenterX:
        return true;
    default:
        return false;
    }
}

LayoutConstraint::LayoutConstraint(Token, const std::shared_ptr<View>& item, LayoutAttribute attribute,
                                   LayoutRelation relation, const std::shared_ptr<View>& toItem,
                                   LayoutAttribute toAttribute, double multiplier, double constant)
    : firstItem_(item), firstAttribute_(attribute), relation_(relation), secondItem_(toItem),
      secondAttribute_(toItem ? toAttribute : LayoutAttribute::NotAnAttribute), multiplier_(multiplier),
      constant_(constant), sequence_(nextSequence()) {}

LayoutConstraint::~LayoutConstraint() = default;

// Returns null, after a warning, for a combination that makes no usable equation. The checks
// depend on their order: the last two compare attributes that the earlier ones have shown to be
// real. Width with no second item passes as a constant size, Left with no second item is refused,
// and so is Left against Top. Width against Height passes, because only positions are tested for
// their axis.
std::shared_ptr<LayoutConstraint>
LayoutConstraint::constraintWithItem(const std::shared_ptr<View>& item, LayoutAttribute attribute,
                                     LayoutRelation relation, const std::shared_ptr<View>& toItem,
                                     LayoutAttribute toAttribute, double multiplier, double constant) {
    MV_CHECK_MAIN_LOOP();
    const char* refusal = nullptr;
    if (!item)
        refusal = "no first item";
    else if (attribute == LayoutAttribute::NotAnAttribute)
        refusal = "no first attribute";
    else if (!toItem && toAttribute != LayoutAttribute::NotAnAttribute)
        refusal = "a second attribute without a second item";
    else if (!toItem && !isSizeAttribute(attribute))
        refusal = "a position without a second item";
    else if (toItem && toAttribute == LayoutAttribute::NotAnAttribute)
        refusal = "a second item without an attribute";
    else if (toItem && isSizeAttribute(attribute) != isSizeAttribute(toAttribute))
        refusal = "a position paired with a size";
    else if (toItem && !isSizeAttribute(attribute) &&
             isHorizontalAttribute(attribute) != isHorizontalAttribute(toAttribute))
        refusal = "positions on different axes";
    if (refusal) {
        spdlog::warn("layout: refused a constraint with {}", refusal);
        return nullptr;
    }
    return std::make_shared<LayoutConstraint>(Token{}, item, attribute, relation, toItem, toAttribute, multiplier,
                                              constant);
}

// An inactive constraint just stores the value; activating it later marks its items anyway.
void LayoutConstraint::setConstant(double constant) {
    MV_CHECK_MAIN_LOOP();
    if (constant == constant_)
        return;
    constant_ = constant;
    if (isActive())
        markItemsForLayout();
}

void LayoutConstraint::setPriority(LayoutPriority priority) {
    MV_CHECK_MAIN_LOOP();
    if (priority == priority_)
        return;
    priority_ = priority;
    if (isActive())
        markItemsForLayout();
}

// Also turns false when the holding view is destroyed, without removeConstraint having run. The
// items may then still list the constraint, which is why readers of those lists ask isActive
// again.
bool LayoutConstraint::isActive() const {
    MV_CHECK_MAIN_LOOP();
    return !holder_.expired();
}

void LayoutConstraint::setActive(bool active) {
    MV_CHECK_MAIN_LOOP();
    if (active == isActive())
        return;
    // Deactivation erases the holder's strong reference, so this one keeps the object alive until
    // the call returns.
    auto self = shared_from_this();
    if (!active) {
        if (auto holder = holder_.lock())
            removeConstraint(*holder, self);
        return;
    }
    auto first = firstItem();
    auto second = secondItem();
    if (!first)
        return;
    std::shared_ptr<View> common;
    if (!second) {
        common = first;
    } else {
        // Climbs from the first item, itself included, so the closest view containing both becomes
        // the holder. For two siblings that is their parent; if the second item lies below the
        // first, the first holds the constraint.
        for (auto v = first; v; v = v->superview())
            if (second->isDescendantOfView(v.get())) {
                common = v;
                break;
            }
    }
    if (!common) {
        spdlog::warn("layout: cannot activate constraint '{}': its items share no ancestor", identifier_);
        return;
    }
    addConstraint(*common, self);
}

// Null entries are skipped, so the results of refused constraintWithItem calls can be passed along
// unfiltered.
void LayoutConstraint::activateConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
    MV_CHECK_MAIN_LOOP();
    for (auto& c : constraints)
        if (c)
            c->setActive(true);
}

void LayoutConstraint::deactivateConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
    MV_CHECK_MAIN_LOOP();
    for (auto& c : constraints)
        if (c)
            c->setActive(false);
}

void LayoutConstraint::markItemsForLayout() const {
    // An item's frame is set during its superview's pass. A constrained superview may take its own size from
    // its content, so the change climbs through constrained ancestors to the first container that is fixed.
    for (auto item : {firstItem(), secondItem()}) {
        if (!item)
            continue;
        // Marks before it tests, so the fixed container is included: for a label in a constrained
        // row inside a fixed list, both the row and the list are marked.
        for (auto s = item->superview(); s; s = s->superview()) {
            s->setNeedsLayout();
            if (s->translatesAutoresizingMaskIntoConstraints())
                break;
        }
    }
}

// --- view side ---

namespace layout_detail {
// Null when no constraint naming the view was ever activated. The entries belong to the view, so
// they must not be walked while constraints are added or removed.
const std::vector<std::weak_ptr<LayoutConstraint>>* constraintRefs(const View& view) {
    return view.associatedValue<Refs>(kRefsKey);
}
} // namespace layout_detail

void addConstraint(View& view, const std::shared_ptr<LayoutConstraint>& constraint) {
    if (!constraint)
        return;
    auto holder = constraint->holder_.lock();
    if (holder.get() == &view)
        return;
    // The old holder must let go while holder_ still names it, because removeConstraint does
    // nothing for a view that is not the holder.
    if (holder)
        removeConstraint(*holder, constraint);
    associatedList<Installed>(view, kInstalledKey).push_back(constraint);
    // Needs a view owned by a shared_ptr; otherwise holder_ stays empty and the constraint reads
    // as inactive.
    constraint->holder_ = view.weak_from_this();
    for (auto item : {constraint->firstItem(), constraint->secondItem()})
        if (item)
            addRef(*item, constraint);
    // Called on each activation, but only the first call registers the engine.
    installLayoutEngine();
    constraint->markItemsForLayout();
}

void addConstraints(View& view, const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
    for (auto& c : constraints)
        addConstraint(view, c);
}

// Does nothing unless view is the current holder, so repeating a removal changes nothing.
void removeConstraint(View& view, const std::shared_ptr<LayoutConstraint>& constraint) {
    if (!constraint || constraint->holder_.lock().get() != &view)
        return;
    // A second reference, so that erasing the list's one cannot destroy the constraint while the
    // steps below still use it.
    auto keep = constraint;
    if (auto* installed = view.associatedValue<Installed>(kInstalledKey))
        std::erase(*installed, constraint);
    constraint->holder_.reset();
    for (auto item : {constraint->firstItem(), constraint->secondItem()})
        if (item)
            removeRef(*item, constraint.get());
    constraint->markItemsForLayout();
}

void removeConstraints(View& view, const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
    for (auto& c : constraints)
        removeConstraint(view, c);
}

// Returns a copy, so a caller may activate or deactivate constraints while walking it.
std::vector<std::shared_ptr<LayoutConstraint>> constraints(const View& view) {
    if (auto* installed = view.associatedValue<Installed>(kInstalledKey))
        return *installed;
    return {};
}

// Goes by the view's weak list, so it also finds constraints held by an ancestor. The order is
// that of creation, not of activation.
std::vector<std::shared_ptr<LayoutConstraint>> constraintsAffectingView(const View& view) {
    std::vector<std::shared_ptr<LayoutConstraint>> result;
    if (auto* refs = view.associatedValue<Refs>(kRefsKey))
        for (auto& r : *refs)
            if (auto c = r.lock(); c && c->isActive())
                result.push_back(c);
    std::sort(result.begin(), result.end(), [](auto& a, auto& b) { return a->sequence() < b->sequence(); });
    return result;
}

// --- anchors ---

std::shared_ptr<LayoutConstraint> LayoutAnchor::equalTo(const LayoutAnchor& other, double constant) const {
    return equalTo(other, 1, constant);
}

// The result is not active yet. With a multiplier of 0.5 and a constant of 8, a width tied to
// another of 200 comes to 108.
std::shared_ptr<LayoutConstraint> LayoutAnchor::equalTo(const LayoutAnchor& other, double multiplier,
                                                        double constant) const {
    return LayoutConstraint::constraintWithItem(view, attribute, LayoutRelation::Equal, other.view, other.attribute,
                                                multiplier, constant);
}

// Yields a constraint for width and height anchors only; a position anchor gets null, since
// constraintWithItem refuses a position without a second item.
std::shared_ptr<LayoutConstraint> LayoutAnchor::equalToConstant(double constant) const {
    return LayoutConstraint::constraintWithItem(view, attribute, LayoutRelation::Equal, nullptr,
                                                LayoutAttribute::NotAnAttribute, 1, constant);
}

} // namespace ui
