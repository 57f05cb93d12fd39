// Where a finger can reach a view, and the helpers built on it: finding by text and class, scrolling a list
// until a text shows, and swipe-to-delete.

#include "ui/render/TestDriver.h"

#include "ui/Button.h"
#include "ui/ScrollView.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/Window.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>

namespace ui {

namespace {

// Coarse first: most views are either wholly uncovered or wholly hidden, and a finer grid only matters for a
// view partly under another one.
constexpr int kCoarseSamples = 9;
constexpr int kFineSamples = 33;

bool shownWithAncestors(const View& view) {
    for (const View* v = &view; v; v = v->superview().get())
        if (v->isHidden() || v->alpha() < 0.01)
            return false;
    return true;
}

std::string describeView(const View& view) {
    std::string name = typeid(view).name();
    if (auto text = TestDriver::textOf(view))
        name += " \"" + *text + "\"";
    return name + " " + toString(view.frame());
}

// The window's hit test, with the target and its ancestors taking touches whatever their interaction flag:
// a label is visible where a touch would reach it if it took touches. Hidden and transparent views count,
// an ancestor's bounds only when it clips (a badge drawn past its parent's edge is seen), and every other
// view answers its own hit test.
// One object serves every sample of one question about one view: the tree holds still meanwhile, so the
// target's line of ancestors, the windows above and each view's transform to the window are worked out once
// rather than at each sample (the same arithmetic, so each point converts exactly as before).
class Reach {
public:
    Reach(const View& target, const std::shared_ptr<Window>& window) : target_(target), window_(window) {
        for (const View* v = &target; v; v = v->superview().get())
            path_.insert(v);
        // Windows above the view's own take the touch wherever they hit something.
        auto stack = Window::windowsByLevel();
        for (auto it = stack.rbegin(); it != stack.rend() && *it != window; ++it)
            above_.push_back(*it);
    }

    // The view a touch at the point (window coordinates) reaches.
    std::shared_ptr<View> viewAt(Point point) {
        Point screen = window_->convertPointToScreen(point);
        for (auto& above : above_)
            if (auto hit = above->hitTest(above->convertPointFromScreen(screen), nullptr))
                return hit;
        return hitTestReaching(*window_, point);
    }

    // Whether that is the target or a subview of it.
    bool reaches(Point point) {
        auto hit = viewAt(point);
        return hit && (hit.get() == &target_ || hit->isDescendantOfView(&target_));
    }

private:
    std::shared_ptr<View> hitTestReaching(View& node, Point point) {
        if (!path_.contains(&node))
            return node.hitTest(point, nullptr);
        if (node.isHidden() || node.alpha() < 0.01)
            return nullptr;
        bool bounded = &node == &target_ || node.clipsToBounds();
        if (bounded && !node.pointInside(point, nullptr))
            return nullptr;
        // The target's own subviews answer their own hit tests.
        auto subviews = node.subviews();
        const Point inRoot = toRoot(node).apply(point);
        for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
            if (auto hit = hitTestReaching(**it, fromRoot(**it).apply(inRoot)))
                return hit;
        return node.weak_from_this().lock();
    }

    // View::convertPointFrom's two halves, kept per view.
    const AffineTransform& toRoot(const View& view) {
        auto [it, added] = toRoot_.try_emplace(&view);
        if (added)
            it->second = view.transformToRoot();
        return it->second;
    }
    const AffineTransform& fromRoot(const View& view) {
        auto [it, added] = fromRoot_.try_emplace(&view);
        if (added)
            it->second = toRoot(view).inverted();
        return it->second;
    }

    const View& target_;
    std::shared_ptr<Window> window_;
    std::unordered_set<const View*> path_;
    std::vector<std::shared_ptr<Window>> above_;
    std::unordered_map<const View*, AffineTransform> toRoot_;
    std::unordered_map<const View*, AffineTransform> fromRoot_;
};

} // namespace

// --- visibility ---

Rect TestDriver::visibleRectInWindow(const View& view) const {
    auto win = window();
    if (!win || view.window() != win.get())
        return {};
    Rect visible = view.convertRectTo(view.bounds(), nullptr);
    visible = visible.intersection(win->bounds());
    for (auto ancestor = view.superview(); ancestor && ancestor.get() != win.get(); ancestor = ancestor->superview())
        if (ancestor->clipsToBounds())
            visible = visible.intersection(ancestor->convertRectTo(ancestor->bounds(), nullptr));
    return visible.isEmpty() ? Rect{} : visible;
}

std::shared_ptr<View> TestDriver::viewReachedAt(const View& view, Point point) const {
    auto win = window();
    if (!win)
        return nullptr;
    return Reach(view, win).viewAt(point);
}

std::optional<Point> TestDriver::touchablePoint(const std::shared_ptr<View>& view) const {
    return reachablePoint(view, false);
}

std::optional<Point> TestDriver::reachablePoint(const std::shared_ptr<View>& view, bool anyPoint) const {
    if (!view || !shownWithAncestors(*view))
        return std::nullopt;
    Rect area = visibleRectInWindow(*view);
    if (area.isEmpty())
        return std::nullopt;
    // visibleRectInWindow found the view in the driver's window.
    Reach reach(*view, window());
    for (int samples : {kCoarseSamples, kFineSamples}) {
        // About one sample a point, so slivers of a point or two are found too.
        int columns = std::clamp(static_cast<int>(std::ceil(area.width())), 1, samples);
        int rows = std::clamp(static_cast<int>(std::ceil(area.height())), 1, samples);
        auto at = [&](int column, int row) {
            return Point{area.minX() + (column + 0.5) * area.width() / columns,
                         area.minY() + (row + 0.5) * area.height() / rows};
        };
        std::vector<int> reached(static_cast<size_t>(columns * rows));
        bool any = false, all = true;
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns; ++column) {
                bool hits = reach.reaches(at(column, row));
                // Whether there is a point at all: the first one answers.
                if (hits && anyPoint)
                    return at(column, row);
                reached[static_cast<size_t>(row * columns + column)] = hits ? -1 : 0;
                any = any || hits;
                all = all && hits;
            }
        if (all)
            return area.center();
        if (!any)
            continue;
        // The reachable sample farthest (in samples) from anything unreachable and from the area's edge, so
        // the finger lands well inside the uncovered part; the one nearest the centre among equals.
        std::deque<int> queue;
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns; ++column) {
                int& d = reached[static_cast<size_t>(row * columns + column)];
                if (d == 0) {
                    queue.push_back(row * columns + column);
                } else if (row == 0 || column == 0 || row == rows - 1 || column == columns - 1) {
                    d = 1;
                    queue.push_back(row * columns + column);
                }
            }
        while (!queue.empty()) {
            int cell = queue.front();
            queue.pop_front();
            int row = cell / columns, column = cell % columns;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    int r = row + dy, c = column + dx;
                    if (r < 0 || c < 0 || r >= rows || c >= columns)
                        continue;
                    int& d = reached[static_cast<size_t>(r * columns + c)];
                    if (d == -1) {
                        d = reached[static_cast<size_t>(cell)] + 1;
                        queue.push_back(r * columns + c);
                    }
                }
        }
        std::optional<Point> best;
        int bestDepth = 0;
        double bestDistance = 0;
        Point centre = area.center();
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns; ++column) {
                int depth = reached[static_cast<size_t>(row * columns + column)];
                if (depth <= 0)
                    continue;
                Point p = at(column, row);
                double distance = std::hypot(p.x - centre.x, p.y - centre.y);
                if (!best || depth > bestDepth || (depth == bestDepth && distance < bestDistance)) {
                    best = p;
                    bestDepth = depth;
                    bestDistance = distance;
                }
            }
        return best;
    }
    return std::nullopt;
}

bool TestDriver::isVisibleOnScreen(const std::shared_ptr<View>& view) const {
    return reachablePoint(view, true).has_value();
}

bool TestDriver::touchPointFor(const std::shared_ptr<View>& view, Point* point) {
    auto win = window();
    if (!win)
        return fail("no window to touch");
    if (!view)
        return fail("no view to touch");
    if (view->window() != win.get())
        return fail("not in the window: " + describeView(*view));
    if (!shownWithAncestors(*view))
        return fail("hidden: " + describeView(*view));
    Rect visible = visibleRectInWindow(*view);
    if (visible.isEmpty())
        return fail("off screen: " + describeView(*view));
    auto reachable = touchablePoint(view);
    if (!reachable) {
        Point centre = visible.center();
        auto hit = viewReachedAt(*view, centre);
        return fail("covered: " + describeView(*view) + " would not get a touch anywhere; at " + toString(centre) +
                    " " + (hit ? describeView(*hit) : std::string("nothing")) + " would");
    }
    // The touch lands on the view or a subview; on a view that takes no touches itself it falls through to
    // the container holding it. A view that takes touches gets none where an ancestor takes none or where it
    // lies past the edge of an ancestor.
    std::shared_ptr<Window> hitWindow;
    auto hit = Window::hitTestScreen(win->convertPointToScreen(*reachable), &hitWindow);
    bool lands = hit && (hit == view || hit->isDescendantOfView(view.get()) ||
                         (!view->isUserInteractionEnabled() && view->isDescendantOfView(hit.get())));
    if (!lands)
        return fail("takes no touches: at " + toString(*reachable) + " " + describeView(*view) + " is shown but " +
                    (hit ? describeView(*hit) : std::string("nothing")) + " would get the touch");
    *point = *reachable;
    return true;
}

// --- finders ---

std::vector<std::shared_ptr<View>>
TestDriver::containersWithText(const std::string& text, const std::shared_ptr<View>& root,
                               const std::function<bool(const View&)>& isKind) const {
    std::vector<std::shared_ptr<View>> found;
    for (auto& view : findViewsWithText(text, root))
        for (auto v = view; v; v = v->superview()) {
            if (isKind(*v)) {
                if (std::find(found.begin(), found.end(), v) == found.end())
                    found.push_back(v);
                break;
            }
            if (root && v == root)
                break;
        }
    return found;
}

// --- scrolling ---

std::shared_ptr<View> TestDriver::scrollToText(const std::shared_ptr<ScrollView>& scrollView, const std::string& text,
                                               int maxDrags) {
    auto shownText = [&]() -> std::shared_ptr<View> {
        for (auto& view : findViewsWithText(text, scrollView))
            if (isVisibleOnScreen(view))
                return view;
        return nullptr;
    };
    if (!scrollView) {
        fail("no scroll view to scroll");
        return nullptr;
    }
    if (auto shown = shownText())
        return shown;
    Point start;
    if (!touchPointFor(scrollView, &start))
        return nullptr;
    Rect visible = visibleRectInWindow(*scrollView);
    EdgeInsets inset = scrollView->adjustedContentInset();
    bool vertical = scrollView->contentSize().height + inset.top + inset.bottom > scrollView->bounds().height();
    // Half of what shows per drag: the finger stays inside the list and rows are not skipped.
    double step = (vertical ? visible.height() : visible.width()) / 2;
    // Towards a copy of the text the list already holds off screen; else towards the end first.
    std::vector<int> directions{1, -1};
    if (auto offscreen = findViewWithText(text, scrollView)) {
        Rect at = offscreen->convertRectTo(offscreen->bounds(), nullptr);
        bool before = vertical ? at.minY() < visible.minY() : at.minX() < visible.minX();
        if (before)
            directions = {-1, 1};
    }
    DragOptions options;
    // Held still before lifting, so the list stops where the finger left it.
    options.holdBeforeRelease = 0.2;
    int drags = 0;
    for (int direction : directions) {
        while (drags < maxDrags) {
            Point before = scrollView->contentOffset();
            Point translation = vertical ? Point{0, -direction * step} : Point{-direction * step, 0};
            if (!drag(start, {start.x + translation.x, start.y + translation.y}, options))
                return nullptr;
            ++drags;
            if (auto shown = shownText())
                return shown;
            Point after = scrollView->contentOffset();
            if (std::abs(after.x - before.x) < 0.5 && std::abs(after.y - before.y) < 0.5)
                break; // this end is reached
        }
    }
    fail("no view with the text \"" + text + "\" came into view in " + describeView(*scrollView) + " after " +
         std::to_string(drags) + " drags");
    return nullptr;
}

// --- swipe to delete ---

bool TestDriver::swipeToDelete(const std::shared_ptr<View>& row, const std::string& buttonTitle) {
    std::shared_ptr<TableViewCell> cell;
    for (auto v = row; v && !cell; v = v->superview())
        cell = std::dynamic_pointer_cast<TableViewCell>(v);
    if (!cell)
        return fail(row ? "not in a table row: " + describeView(*row) : std::string("no row to swipe"));
    std::shared_ptr<TableView> table;
    for (auto v = cell->superview(); v && !table; v = v->superview())
        table = std::dynamic_pointer_cast<TableView>(v);
    if (!table)
        return fail("the row is in no table: " + describeView(*cell));
    Point start;
    if (!touchPointFor(cell, &start))
        return false;
    // A quick swipe over most of the distance to the row's left edge opens the buttons whatever their width.
    Rect visible = visibleRectInWindow(*cell);
    double distance = std::max(start.x - visible.minX() - 1, visible.width() / 3);
    if (!swipe(start, {start.x - distance, start.y}))
        return false;
    settle();
    const auto& buttons = table->swipeActionButtons();
    if (!table->swipedRow() || buttons.empty())
        return fail("the swipe opened no buttons on " + describeView(*cell));
    std::shared_ptr<Button> button;
    for (const auto& candidate : buttons)
        if (buttonTitle.empty() || candidate->currentTitle().value_or("") == buttonTitle) {
            button = candidate;
            break;
        }
    if (!button)
        return fail("the swipe shows no button titled \"" + buttonTitle + "\"");
    if (!tap(button))
        return false;
    settle();
    return true;
}

} // namespace ui
