/*
 * Turns the active constraints around a view into linear equations and solves them for the frames
 * of its constrained subviews, or for the size that would fit the view. collect gathers unknowns
 * and constraints, solve feeds equations into an Rref, and applyToSubviews or fittedSize reads the
 * result, so they must run in that order. The order in which equations are added sets their
 * precedence: an accepted one is never undone, and later ones can only fill what is still open.
 * installLayoutEngine hooks the layout pass into View, while systemLayoutSizeFittingSize runs the
 * fitting query.
 */
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/ScrollView.h"
#include "ui/View.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace ui {

namespace layout_detail {
// Defined in LayoutConstraint.cpp.
const std::vector<std::weak_ptr<LayoutConstraint>>* constraintRefs(const View& view);
} // namespace layout_detail

namespace {

// The rectangle constraints speak of: the view's centre and bounds size, before its transform. A turned or scaled
// view keeps its size under constraints, as the platform keeps it.
Rect alignmentRect(const View& view) {
    const Size size = view.bounds().size;
    const Point center = view.center();
    // A centre of (50, 40) and a size of 20 × 10 give the origin (40, 35).
    return {center.x - size.width / 2, center.y - size.height / 2, size.width, size.height};
}

// Coefficients up to this size count as rounding noise and are set to 0, which lets the rest of
// Rref compare with exact 0.
constexpr double kCoefficientEpsilon = 1e-10;
// The mismatch allowed between equations that say the same thing, relative to the numbers that
// went into them.
constexpr double kTolerance = 1e-6;

// A linear expression over the solver's unknowns.
struct Lin {
    // Pairs of unknown index and coefficient. An index may occur several times; equationFor sums
    // them up.
    std::vector<std::pair<int, double>> terms;
    double constant = 0;

    static Lin value(double c) {
        Lin l;
        l.constant = c;
        return l;
    }
    static Lin var(int index) {
        Lin l;
        l.terms.push_back({index, 1});
        return l;
    }
    // other must not be this same object, since the loop walks its terms while appending here.
    Lin& add(const Lin& other, double factor = 1) {
        for (auto& [index, k] : other.terms)
            terms.push_back({index, k * factor});
        constant += other.constant * factor;
        return *this;
    }
};

// Equations kept in reduced row echelon form, one row added at a time, so that "is this unknown fixed yet"
// can be asked between additions.
class Rref {
public:
    // Redundant and Conflict both leave the stored rows untouched, so a refused equation has no
    // effect on later ones.
    enum class Result { Added, Redundant, Conflict };

    explicit Rref(size_t unknowns) : unknowns_(unknowns), pivotRow_(unknowns, -1) {}

    // Reduces the new row by the stored ones, takes the largest remaining coefficient as pivot,
    // scales it to 1 and clears that column from the older rows. With x + w = 100 stored under
    // pivot x, adding w = 30 makes w the new pivot and turns the older row into x = 70.
    Result add(std::vector<double> row, double rhs) {
        // Grows with the amounts subtracted from rhs, so large coordinates get a wider tolerance.
        // An rhs of 1000 reduced once by about 1000 gives a scale near 2001, and a remainder up to
        // about 0.002 still counts as agreement.
        double scale = 1 + std::abs(rhs);
        // One sweep is enough: a stored row holds 0 in the other rows' pivot columns, so clearing
        // one pivot does not bring back another.
        for (size_t r = 0; r < rows_.size(); ++r) {
            double f = row[static_cast<size_t>(pivotCol_[r])];
            if (f == 0)
                continue;
            axpy(row, -f, rows_[r]);
            rhs -= f * rhs_[r];
            scale += std::abs(f * rhs_[r]);
        }
        size_t pivot = unknowns_;
        double best = kCoefficientEpsilon;
        for (size_t j = 0; j < unknowns_; ++j) {
            if (std::abs(row[j]) <= kCoefficientEpsilon)
                row[j] = 0;
            else if (std::abs(row[j]) > best) {
                best = std::abs(row[j]);
                pivot = j;
            }
        }
        // Nothing is left on the left side, so the stored rows already decide it; only the
        // remaining right side tells agreement from contradiction.
        if (pivot == unknowns_)
            return std::abs(rhs) <= kTolerance * scale ? Result::Redundant : Result::Conflict;
        double p = row[pivot];
        for (auto& x : row)
            x /= p;
        rhs /= p;
        row[pivot] = 1;
        // Keeps the older rows in reduced form, which determined and the single sweep above depend
        // on.
        for (size_t r = 0; r < rows_.size(); ++r) {
            double f = rows_[r][pivot];
            if (f == 0)
                continue;
            axpy(rows_[r], -f, row);
            rhs_[r] -= f * rhs;
            rows_[r][pivot] = 0;
        }
        rows_.push_back(std::move(row));
        rhs_.push_back(rhs);
        pivotCol_.push_back(static_cast<int>(pivot));
        pivotRow_[pivot] = static_cast<int>(rows_.size() - 1);
        return Result::Added;
    }

    // Fixed by the equations so far: its pivot row names no free unknown.
    bool determined(int j) const {
        int r = pivotRow_[static_cast<size_t>(j)];
        if (r < 0)
            return false;
        // With only x + w = 100 stored, x has a pivot row, but w is still open in it, so neither
        // counts as fixed.
        const auto& row = rows_[static_cast<size_t>(r)];
        for (size_t k = 0; k < unknowns_; ++k)
            if (k != static_cast<size_t>(j) && row[k] != 0)
                return false;
        return true;
    }

    // Requires determined(j): an unknown without a pivot row has the row index -1.
    double value(int j) const { return rhs_[static_cast<size_t>(pivotRow_[static_cast<size_t>(j)])]; }

private:
    // Adds factor × source to target and snaps tiny results to 0, so cancelled coefficients do not
    // survive as noise and pass for free unknowns.
    static void axpy(std::vector<double>& target, double factor, const std::vector<double>& source) {
        for (size_t k = 0; k < target.size(); ++k) {
            if (source[k] == 0)
                continue;
            target[k] += factor * source[k];
            if (std::abs(target[k]) <= kCoefficientEpsilon)
                target[k] = 0;
        }
    }

    size_t unknowns_;
    std::vector<std::vector<double>> rows_;
    std::vector<double> rhs_;
    // The pivot unknown of each row; pivotRow_ is the reverse map, with -1 for an unknown that has
    // no pivot row.
    std::vector<int> pivotCol_;
    std::vector<int> pivotRow_;
};

const char* attributeName(LayoutAttribute a) {
    switch (a) {
    case LayoutAttribute::Left:
        return "left";
    case LayoutAttribute::Right:
        return "right";
    case LayoutAttribute::Top:
        return "top";
    case LayoutAttribute::Bottom:
        return "bottom";
    case LayoutAttribute::Leading:
        return "leading";
    case LayoutAttribute::Trailing:
        return "trailing";
    case LayoutAttribute::Width:
        return "width";
    case LayoutAttribute::Height:
        return "height";
    case LayoutAttribute::CenterX:
        return "centerX";
    case LayoutAttribute::CenterY:
        return "centerY";
    default:
        return "none";
    }
}

// Gives v itself when it has no superview. Two views are in the same tree exactly when their tops
// match, which usable tests.
View* topOf(View* v) {
    while (auto s = v->superview())
        v = s.get();
    return v;
}

} // namespace

// One solve: either the layout pass of `root` (root's frame is known; its constrained subviews get frames) or
// a fitting query (root's size is unknown; nothing outside its subtree takes part; no frame changes).
class LayoutSolver {
public:
    enum class Mode { Layout, Fitting };

    // target matters to a fitting query only; the layout pass hands in an empty one.
    LayoutSolver(View& root, Mode mode, Size target) : root_(root), mode_(mode), target_(target) {}

    // False when nothing in the subtree is tied to the root's children by constraints.
    bool collect();
    void solve();
    void applyToSubviews();
    // Meaningful for a fitting query after solve; in a layout pass both indices stay -1 and read
    // as 0.
    Size fittedSize() const { return {value(rootW_), value(rootH_)}; }

private:
    struct Node {
        View* view;
        // Indices of unknowns, not coordinates, with -1 for none. x and y are relative to the
        // superview, and the fitting root has a size but no position.
        int x = -1, y = -1, w = -1, h = -1;
        std::optional<Size> intrinsic;        // measured when first needed: labels measure text
        const Label* wrappingLabel = nullptr; // height follows the solved width

        Size intrinsicSize() {
            if (!intrinsic)
                intrinsic = view->intrinsicContentSize();
            return *intrinsic;
        }
    };

    // A view that keeps its autoresizing mask is no unknown: its present rectangle enters the
    // equations as plain numbers.
    bool unknownView(View* v) const { return v != &root_ && !v->translatesAutoresizingMaskIntoConstraints(); }
    bool inSubtree(View* v) const { return v->isDescendantOfView(&root_); }
    void consider(View* v, std::vector<View*>& queue);
    int addNode(View* v);
    bool usable(LayoutConstraint& c) const;

    Lin originOf(View* v, bool horizontal) const;
    Lin attributeExpr(View* item, LayoutAttribute attribute, View* other) const;
    bool equationFor(LayoutConstraint& c, std::vector<double>& row, double& rhs) const;

    bool addSoft(int var, double v);
    bool determined(int var) const { return var >= 0 && rref_->determined(var); }
    double value(int var) const { return var >= 0 && rref_ && rref_->determined(var) ? rref_->value(var) : 0; }
    void fillIntrinsic();

    View& root_;
    Mode mode_;
    Size target_;
    // The next free index while collecting and the row length while solving, so no unknown may be
    // added once solve has built the Rref.
    int unknowns_ = 0;
    int rootW_ = -1, rootH_ = -1;       // fitting: the root's size
    int contentW_ = -1, contentH_ = -1; // layout of a scroll view: its content size
    bool contentWFixed_ = false, contentHFixed_ = false;
    std::vector<Node> nodes_;
    std::unordered_map<const View*, size_t> nodeIndex_;
    std::vector<std::shared_ptr<LayoutConstraint>> constraints_;
    std::unique_ptr<Rref> rref_;
};

// Gives the view four unknowns in a row and returns 1, or returns -1 if it has them already, so
// consider queues a view only once.
int LayoutSolver::addNode(View* v) {
    auto it = nodeIndex_.find(v);
    if (it != nodeIndex_.end())
        return -1;
    Node node{v};
    node.x = unknowns_++;
    node.y = unknowns_++;
    node.w = unknowns_++;
    node.h = unknowns_++;
    nodeIndex_[v] = nodes_.size();
    nodes_.push_back(node);
    return 1;
}

// Adds v and its constrained ancestors to the nodes and to the queue whose constraint lists
// collect still has to read. A view outside the subtree gets no unknowns here and appears in
// equations as numbers.
void LayoutSolver::consider(View* v, std::vector<View*>& queue) {
    if (!v || v == &root_ || !inSubtree(v))
        return;
    // Its position in root coordinates runs through every constrained ancestor below the root.
    for (View* w = v; w && w != &root_; w = w->superview().get())
        if (unknownView(w) && addNode(w) > 0)
            queue.push_back(w);
}

bool LayoutSolver::usable(LayoutConstraint& c) const {
    if (!c.isActive())
        return false;
    auto first = c.firstItem();
    auto second = c.secondItem();
    // A real second attribute without a second item means that view has been destroyed since the
    // constraint was made, so the equation can no longer be stated.
    if (!first || (c.secondAttribute() != LayoutAttribute::NotAnAttribute && !second))
        return false;
    if (c.relation() != LayoutRelation::Equal) {
        // The flag lives on the constraint, so the warning comes once and not on each pass.
        if (!c.warnedRelation_) {
            c.warnedRelation_ = true;
            spdlog::warn("layout: inequality constraints are not supported; '{}' ({} of a view) is ignored",
                         c.identifier(), attributeName(c.firstAttribute()));
        }
        return false;
    }
    View* top = topOf(&root_);
    for (View* item : {first.get(), second.get()}) {
        if (!item)
            continue;
        // A layout pass may refer to views outside the root if they belong to the same tree. A
        // fitting query accepts only items from the subtree, so the surroundings cannot influence
        // the size.
        if (mode_ == Mode::Fitting ? !inSubtree(item) : topOf(item) != top)
            return false;
    }
    return true;
}

// Spreads outwards from the root: each usable constraint on a queued view may bring in further
// views, whose own constraints are then read as well. A fitting query gets true even when it finds
// no constraints.
bool LayoutSolver::collect() {
    std::vector<View*> queue;
    if (mode_ == Mode::Fitting) {
        rootW_ = unknowns_++;
        rootH_ = unknowns_++;
        Node node{&root_};
        node.w = rootW_;
        node.h = rootH_;
        nodeIndex_[&root_] = 0;
        nodes_.push_back(node);
    } else if (dynamic_cast<ScrollView*>(&root_)) {
        // Only the scroll view's own layout pass solves for its content size; elsewhere the
        // current contentSize enters as a number.
        contentW_ = unknowns_++;
        contentH_ = unknowns_++;
    }
    queue.push_back(&root_);
    for (auto& sub : root_.subviews())
        consider(sub.get(), queue);
    if (mode_ == Mode::Layout && nodes_.empty())
        return false;

    // A constraint between two queued views is in both their lists but must be added once.
    std::unordered_set<LayoutConstraint*> seen;
    // Walked by index because consider appends to the queue inside the loop, which would
    // invalidate iterators.
    for (size_t i = 0; i < queue.size(); ++i) {
        const auto* refs = layout_detail::constraintRefs(*queue[i]);
        if (!refs)
            continue;
        for (auto& weak : *refs) {
            auto c = weak.lock();
            if (!c || seen.count(c.get()) || !usable(*c))
                continue;
            seen.insert(c.get());
            constraints_.push_back(c);
            consider(c->firstItem().get(), queue);
            consider(c->secondItem().get(), queue);
        }
    }
    // Without this, the order of traversal would decide which of two contradicting constraints
    // wins; now the older one does.
    std::sort(constraints_.begin(), constraints_.end(), [](auto& a, auto& b) { return a->sequence() < b->sequence(); });
    return true;
}

// Where the zero of v's bounds coordinates lies in the root's coordinates.
Lin LayoutSolver::originOf(View* v, bool horizontal) const {
    // The root's own bounds origin is not subtracted, since the equations are written in its
    // bounds coordinates.
    if (v == &root_)
        return Lin::value(0);
    // Outside the root, current geometry is taken as given and converted once into numbers.
    if (!inSubtree(v)) {
        Point p = root_.convertPointFrom({0, 0}, v);
        return Lin::value(horizontal ? p.x : p.y);
    }
    Lin origin = originOf(v->superview().get(), horizontal);
    auto it = nodeIndex_.find(v);
    if (it != nodeIndex_.end())
        origin.add(Lin::var(horizontal ? nodes_[it->second].x : nodes_[it->second].y));
    else
        origin.add(Lin::value(horizontal ? alignmentRect(*v).origin.x : alignmentRect(*v).origin.y));
    // The bounds origin shifts a view's children. In a superview at x = 30 scrolled by 5, this
    // gives 30 − 5 = 25, so a child at x = 10 lies at 35.
    origin.add(Lin::value(horizontal ? -v->bounds().origin.x : -v->bounds().origin.y));
    return origin;
}

// Works out the low edge and the length along the attribute's axis, and separately the size used
// for Width and Height. A low edge of 20 and a length of 60 give a far edge of 80 and a centre of
// 50. length and size part ways for a scroll view seen from inside, where length covers the
// content, and for items outside the root. other is the constraint's opposite item and decides
// whether the view is seen from inside.
Lin LayoutSolver::attributeExpr(View* item, LayoutAttribute attribute, View* other) const {
    bool horizontal = isHorizontalAttribute(attribute);
    auto* scroll = dynamic_cast<ScrollView*>(item);
    // Seen from inside, a scroll view's edges are those of its content, which starts at its bounds origin 0.
    bool content = scroll && other && other != item && other->isDescendantOfView(item);
    Size contentSize = scroll ? scroll->contentSize() : Size{};
    Rect bounds = item->bounds();
    double boundsOrigin = horizontal ? bounds.origin.x : bounds.origin.y;
    double boundsLength = horizontal ? bounds.size.width : bounds.size.height;
    double contentLength = horizontal ? contentSize.width : contentSize.height;

    Lin low, length, size;
    if (item == &root_) {
        size = mode_ == Mode::Fitting ? Lin::var(horizontal ? rootW_ : rootH_) : Lin::value(boundsLength);
        if (content) {
            low = Lin::value(0);
            int var = horizontal ? contentW_ : contentH_;
            length = var >= 0 ? Lin::var(var) : Lin::value(contentLength);
        } else {
            low = Lin::value(boundsOrigin);
            length = size;
        }
    } else if (inSubtree(item)) {
        low = originOf(item->superview().get(), horizontal);
        auto it = nodeIndex_.find(item);
        if (it != nodeIndex_.end()) {
            const Node& n = nodes_[it->second];
            low.add(Lin::var(horizontal ? n.x : n.y));
            size = Lin::var(horizontal ? n.w : n.h);
        } else {
            Rect f = alignmentRect(*item);
            low.add(Lin::value(horizontal ? f.origin.x : f.origin.y));
            size = Lin::value(horizontal ? f.size.width : f.size.height);
        }
        if (content) {
            // Places the content's start, not the visible edge: a scroll view at 40 scrolled by
            // 100 has its content begin at −60.
            low.add(Lin::value(-boundsOrigin));
            length = Lin::value(contentLength);
        } else {
            length = size;
        }
    } else {
        Rect r = content ? Rect{0, 0, contentSize.width, contentSize.height} : bounds;
        // Edges are needed in root coordinates, while Width and Height stay in the item's own
        // units.
        r = root_.convertRectFrom(r, item);
        low = Lin::value(horizontal ? r.origin.x : r.origin.y);
        length = Lin::value(horizontal ? r.size.width : r.size.height);
        size = Lin::value(boundsLength);
    }

    switch (attribute) {
    case LayoutAttribute::Left:
    case LayoutAttribute::Leading:
    case LayoutAttribute::Top:
        return low;
    case LayoutAttribute::Right:
    case LayoutAttribute::Trailing:
    case LayoutAttribute::Bottom:
        return low.add(length);
    case LayoutAttribute::CenterX:
    case LayoutAttribute::CenterY:
        return low.add(length, 0.5);
    case LayoutAttribute::Width:
    case LayoutAttribute::Height:
        return size;
    default:
        return Lin::value(0);
    }
}

// first − multiplier × second − constant = 0, as a row over the unknowns; false when it names none.
bool LayoutSolver::equationFor(LayoutConstraint& c, std::vector<double>& row, double& rhs) const {
    // For label.left = icon.right + 8, with both as nodes directly in the root, the row reads
    // label.x − icon.x − icon.w = 8.
    auto first = c.firstItem();
    auto second = c.secondItem();
    Lin expr = attributeExpr(first.get(), c.firstAttribute(), second.get());
    if (second)
        expr.add(attributeExpr(second.get(), c.secondAttribute(), first.get()), -c.multiplier());
    expr.constant -= c.constant();
    row.assign(static_cast<size_t>(unknowns_), 0);
    bool any = false;
    // Summed, not assigned, because both sides can name the same unknown: two children of one
    // constrained parent both carry its x, which cancels out.
    for (auto& [index, k] : expr.terms)
        row[static_cast<size_t>(index)] += k;
    for (double k : row)
        any = any || std::abs(k) > kCoefficientEpsilon;
    rhs = -expr.constant;
    // With no unknown left, both sides are fixed numbers and the constraint cannot move anything,
    // so solve skips it.
    return any;
}

// States var = v as an equation of its own. True means it was new information, which tells callers
// that other unknowns may have become fixed too.
bool LayoutSolver::addSoft(int var, double v) {
    if (var < 0)
        return false;
    std::vector<double> row(static_cast<size_t>(unknowns_), 0);
    row[static_cast<size_t>(var)] = 1;
    return rref_->add(std::move(row), v) == Rref::Result::Added;
}

// Intrinsic sizes fill only dimensions the constraints leave open; a wrapping label's height is measured at
// its width once that width is fixed.
void LayoutSolver::fillIntrinsic() {
    // A width fixed in one round can allow a label's height to be measured in the next. The loop
    // ends because each round that continues has added at least one row, and there cannot be more
    // rows than unknowns.
    bool progress = true;
    while (progress) {
        progress = false;
        for (auto& n : nodes_)
            if (n.wrappingLabel && determined(n.w) && !determined(n.h))
                progress |= addSoft(n.h, n.wrappingLabel->sizeThatFits({value(n.w), 0}).height);
        // A negative intrinsic length means the view has none, and the unknown stays open for the
        // fallbacks in solve.
        for (auto& n : nodes_)
            if (n.w >= 0 && !determined(n.w) && n.intrinsicSize().width >= 0)
                progress |= addSoft(n.w, n.intrinsicSize().width);
        // Wrapping labels are left out: their intrinsic height need not match the width they end
        // up with.
        for (auto& n : nodes_)
            if (!n.wrappingLabel && n.h >= 0 && !determined(n.h) && n.intrinsicSize().height >= 0)
                progress |= addSoft(n.h, n.intrinsicSize().height);
    }
}

// The stages run in order of precedence: required constraints, weaker ones by falling priority,
// intrinsic sizes, then current values. Moving a stage changes which value wins. If a required
// width is 200 and a weaker one asks for 300, the weaker row reduces to 0 = 100 and is dropped.
void LayoutSolver::solve() {
    rref_ = std::make_unique<Rref>(static_cast<size_t>(unknowns_));
    std::vector<std::shared_ptr<LayoutConstraint>> soft;
    std::vector<double> row;
    double rhs = 0;
    for (auto& c : constraints_) {
        if (c->priority() < kLayoutPriorityRequired) {
            soft.push_back(c);
            continue;
        }
        if (!equationFor(*c, row, rhs))
            continue;
        if (rref_->add(row, rhs) == Rref::Result::Conflict && !c->warnedConflict_) {
            c->warnedConflict_ = true;
            spdlog::warn("layout: constraint '{}' ({} = {} × {} + {}) contradicts the constraints before it; ignored",
                         c->identifier(), attributeName(c->firstAttribute()), c->multiplier(),
                         attributeName(c->secondAttribute()), c->constant());
        }
    }
    // Lower priorities only settle what the required ones leave open; a losing one is dropped quietly.
    std::stable_sort(soft.begin(), soft.end(), [](auto& a, auto& b) { return a->priority() > b->priority(); });
    // The sort is stable, so among equal priorities the older constraint is added first and wins.
    for (auto& c : soft)
        if (equationFor(*c, row, rhs))
            rref_->add(row, rhs);

    // Must come before fillIntrinsic, which would otherwise give wrapping labels their intrinsic
    // height.
    for (auto& n : nodes_) {
        if (auto* label = dynamic_cast<const Label*>(n.view); label && label->numberOfLines() != 1)
            n.wrappingLabel = label;
    }
    fillIntrinsic();
    // Read before the fallbacks below run; afterwards the content size would be determined in any
    // case, and applyToSubviews could not tell whether it follows from the constraints.
    contentWFixed_ = determined(contentW_);
    contentHFixed_ = determined(contentH_);

    // Whatever is still open keeps its current value (the fitting root takes the target, and a compressed
    // fit leaves open sizes at 0). Sizes go before positions so an edge pinned on one side keeps the size.
    auto settle = [&](int var, double v) {
        // A settled value can complete a label's width, so its height is measured before a
        // fallback claims it.
        if (var >= 0 && !determined(var) && addSoft(var, v))
            fillIntrinsic();
    };
    if (auto* scroll = dynamic_cast<ScrollView*>(&root_); scroll && mode_ == Mode::Layout) {
        settle(contentW_, scroll->contentSize().width);
        settle(contentH_, scroll->contentSize().height);
    }
    for (auto& n : nodes_) {
        if (n.view == &root_)
            continue;
        Size size = alignmentRect(*n.view).size;
        bool fit = mode_ == Mode::Fitting;
        settle(n.w, fit && target_.width <= 0 ? 0 : size.width);
        settle(n.h, fit && target_.height <= 0 ? 0 : size.height);
    }
    // The root comes after its children, so their sizes decide where they can. A child 80 wide
    // with margins of 10 on both sides gives 100, even for a target of 300.
    settle(rootW_, target_.width);
    settle(rootH_, target_.height);
    for (auto& n : nodes_) {
        if (n.view == &root_)
            continue;
        Point origin = alignmentRect(*n.view).origin;
        settle(n.x, origin.x);
        settle(n.y, origin.y);
    }
}

// Sets frames on direct subviews only. Deeper nodes took part because they influence these frames,
// but their own superviews' passes place them.
void LayoutSolver::applyToSubviews() {
    // Results equal within rounding are not written again, so a repeated pass with nothing new
    // leaves the views alone.
    auto near = [](double a, double b) { return std::abs(a - b) <= 1e-9; };
    for (auto& n : nodes_) {
        if (n.view == &root_ || n.view->superview().get() != &root_)
            continue;
        // Margins can add up to more than the room available: two of 60 in a root of 100 solve to
        // a width of −20, which becomes 0.
        Rect f{value(n.x), value(n.y), std::max(0.0, value(n.w)), std::max(0.0, value(n.h))};
        Rect old = alignmentRect(*n.view);
        if (near(f.origin.x, old.origin.x) && near(f.origin.y, old.origin.y) && near(f.size.width, old.size.width) &&
            near(f.size.height, old.size.height))
            continue;
        if (n.view->transform().isIdentity()) {
            n.view->setFrame(f);
        } else {
            // The solved rectangle ignores the transform, so size and centre are set separately
            // and the frame is left alone.
            n.view->setBounds({n.view->bounds().origin, f.size});
            n.view->setCenter(f.center());
        }
    }
    if (auto* scroll = dynamic_cast<ScrollView*>(&root_); scroll && (contentWFixed_ || contentHFixed_)) {
        Size size = scroll->contentSize();
        // An axis the constraints leave open keeps the content size it already had.
        if (contentWFixed_)
            size.width = std::max(0.0, value(contentW_));
        if (contentHFixed_)
            size.height = std::max(0.0, value(contentH_));
        if (std::abs(size.width - scroll->contentSize().width) > 1e-9 ||
            std::abs(size.height - scroll->contentSize().height) > 1e-9)
            scroll->setContentSize(size);
    }
}

namespace {

// Only a quick test: the list may still hold expired or inactive entries, which collect sorts out.
bool hasConstraints(const View& view) {
    const auto* refs = layout_detail::constraintRefs(view);
    return refs && !refs->empty();
}

// Builds a solver only if at least one subview has given up its autoresizing mask and is listed by
// a constraint, so other views cost one short loop.
void layoutWithConstraints(View& view) {
    bool any = false;
    for (auto& sub : view.subviews())
        if (!sub->translatesAutoresizingMaskIntoConstraints() && hasConstraints(*sub)) {
            any = true;
            break;
        }
    if (!any)
        return;
    LayoutSolver solver(view, LayoutSolver::Mode::Layout, {});
    if (!solver.collect())
        return;
    solver.solve();
    solver.applyToSubviews();
}

} // namespace

void installLayoutEngine() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    View::setLayoutEngine(layoutWithConstraints);
}

// Returns the size the constraints ask for without changing frames. A target of 0 on an axis asks
// for the compressed size: children's lengths that nothing else decides count as 0.
Size systemLayoutSizeFittingSize(View& view, Size targetSize) {
    auto keep = view.weak_from_this().lock();
    // Comes before collect, so constraints changed by a pending update are already in the lists it
    // reads.
    view.updateConstraintsIfNeeded();
    LayoutSolver solver(view, LayoutSolver::Mode::Fitting, targetSize);
    // The result needs no check, since collect returns true in fitting mode.
    solver.collect();
    solver.solve();
    return solver.fittedSize();
}

} // namespace ui
