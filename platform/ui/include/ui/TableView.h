#pragma once

#include "ui/BatchUpdatePlan.h"
#include "ui/IndexPath.h"
#include "ui/ScrollView.h"
#include "ui/TableViewCell.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace ui {

class Button;
class PanGestureRecognizer;
class TableView;

// Numbered as the platform numbers them.
enum class TableViewStyle { Plain = 0, Grouped = 1 };
enum class TableViewScrollPosition { None = 0, Top = 1, Middle = 2, Bottom = 3 };
enum class TableViewRowAnimation { Fade = 0, Right, Left, Top, Bottom, None, Middle, Automatic = 100 };
enum class TableViewCellSeparatorStyle { None = 0, SingleLine = 1, SingleLineEtched = 2 };
enum class TableViewRowActionStyle { Default = 0, Destructive = 0, Normal = 1 };

// Raised, as the platform raises its inconsistency exception, when the data source's counts do not match an
// update (the table has then reloaded from the data source, so it never shows rows that are not there), or a
// cell is dequeued for an index path under an identifier nothing was registered for.
class TableViewInconsistencyError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// One button of a row's swipe actions.
class TableViewRowAction {
public:
    using Handler = std::function<void(TableViewRowAction&, IndexPath)>;
    TableViewRowAction(TableViewRowActionStyle style, std::string title, Handler handler)
        : style_(style), title_(std::move(title)), handler_(std::move(handler)) {}

    TableViewRowActionStyle style() const { return style_; }
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    // None means the style's colour (red for destructive, grey for normal).
    std::optional<Color> backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<Color> color) { backgroundColor_ = color; }
    const Handler& handler() const { return handler_; }

private:
    TableViewRowActionStyle style_;
    std::string title_;
    std::optional<Color> backgroundColor_;
    Handler handler_;
};

using TableViewRowActionRef = std::shared_ptr<TableViewRowAction>;

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual long numberOfSectionsInTableView(TableView& /*tableView*/) { return 1; }
    virtual long numberOfRowsInSection(TableView& tableView, long section) = 0;
    // A cell from the reuse queue or one the caller keeps; none leaves the row empty.
    virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tableView, IndexPath indexPath) = 0;
    // Nothing: no title.
    virtual std::optional<std::string> titleForHeaderInSection(TableView& /*tableView*/, long /*section*/) {
        return std::nullopt;
    }
    virtual std::optional<std::string> titleForFooterInSection(TableView& /*tableView*/, long /*section*/) {
        return std::nullopt;
    }
    // Whether a swipe on the row offers its delete button or actions. No unless answered: the platform offers
    // the swipe only to data sources that commit edits, and those answer this.
    virtual bool canEditRowAtIndexPath(TableView& /*tableView*/, IndexPath /*indexPath*/) { return false; }
    virtual void commitEditingStyle(TableView& /*tableView*/, TableViewCellEditingStyle /*style*/,
                                    IndexPath /*indexPath*/) {}
    // Nothing: the standard title.
    virtual std::optional<std::string> titleForDeleteConfirmationButtonForRowAtIndexPath(TableView& /*tableView*/,
                                                                                         IndexPath /*indexPath*/) {
        return std::nullopt;
    }
};

// Optional answers are std::nullopt when not answered; the table then uses its own defaults.
class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual std::optional<double> heightForRowAtIndexPath(TableView& /*tableView*/, IndexPath /*indexPath*/) {
        return std::nullopt;
    }
    virtual std::optional<double> heightForHeaderInSection(TableView& /*tableView*/, long /*section*/) {
        return std::nullopt;
    }
    virtual std::optional<double> heightForFooterInSection(TableView& /*tableView*/, long /*section*/) {
        return std::nullopt;
    }
    // An answered null view means no view.
    virtual std::optional<std::shared_ptr<View>> viewForHeaderInSection(TableView& /*tableView*/, long /*section*/) {
        return std::nullopt;
    }
    virtual std::optional<std::shared_ptr<View>> viewForFooterInSection(TableView& /*tableView*/, long /*section*/) {
        return std::nullopt;
    }
    // The row to select instead, or nothing to select none.
    virtual std::optional<IndexPath> willSelectRowAtIndexPath(TableView& /*tableView*/, IndexPath indexPath) {
        return indexPath;
    }
    virtual void didSelectRowAtIndexPath(TableView& /*tableView*/, IndexPath /*indexPath*/) {}
    virtual std::optional<IndexPath> willDeselectRowAtIndexPath(TableView& /*tableView*/, IndexPath indexPath) {
        return indexPath;
    }
    virtual void didDeselectRowAtIndexPath(TableView& /*tableView*/, IndexPath /*indexPath*/) {}
    virtual void willDisplayCell(TableView& /*tableView*/, TableViewCell& /*cell*/, IndexPath /*indexPath*/) {}
    virtual void didEndDisplayingCell(TableView& /*tableView*/, TableViewCell& /*cell*/, IndexPath /*indexPath*/) {}
    virtual bool shouldHighlightRowAtIndexPath(TableView& /*tableView*/, IndexPath /*indexPath*/) { return true; }
    virtual void didHighlightRowAtIndexPath(TableView& /*tableView*/, IndexPath /*indexPath*/) {}
    virtual void didUnhighlightRowAtIndexPath(TableView& /*tableView*/, IndexPath /*indexPath*/) {}
    // Nothing: the standard delete action alone.
    virtual std::optional<std::vector<TableViewRowActionRef>> editActionsForRowAtIndexPath(TableView& /*tableView*/,
                                                                                           IndexPath /*indexPath*/) {
        return std::nullopt;
    }
    // A tap on the row's detail button (detail button and detail disclosure accessories).
    virtual void accessoryButtonTappedForRowWithIndexPath(TableView& /*tableView*/, IndexPath /*indexPath*/) {}
};

// A vertical list of sections of rows. Only the rows that meet the visible bounds have cells: they are asked
// of the data source when they come into view and go back to the reuse queue (when they have a reuse
// identifier) when they leave. Row offsets are worked out once per reload, so a layout costs what is on screen.
// With an estimated row height, a reload asks the delegate's heights only of the rows that come into view.
//
// Content, top to bottom: the table header view, then per section its header, rows and footer, then the
// table footer view. A plain table's section header stays at the top of the visible area while its section
// scrolls under it, until the next section pushes it up. A grouped table's titled headers and footers take
// the height of their wrapped text.
//
// A tap on a row (touches through the window) highlights it on touch down and selects it on touch up; a drag
// of the table cancels the highlight; a reload under the finger keeps the touch on the row now at its index
// path. Rows stay selected until deselected. A horizontal swipe to the left on
// a row the data source lets edit reveals its buttons (the delegate's actions, else one delete button); a tap
// on a button commits it, a tap anywhere else in the table, a drag or a reload closes them.
class TableView : public ScrollView {
public:
    using CellBuilder = std::function<std::shared_ptr<TableViewCell>()>;
    using HeaderFooterBuilder = std::function<std::shared_ptr<TableViewHeaderFooterView>()>;

    static constexpr double kDefaultRowHeight = 44;
    static constexpr double kPlainSectionHeaderHeight = 22;
    // A grouped table's header or footer without a title.
    static constexpr double kGroupedSectionHeaderHeight = 10;
    // A grouped table's titles: grey text of this size, with room above and below (header, footer).
    static constexpr double kGroupedTitleFontSize = 13;
    static constexpr double kGroupedHeaderTitleTop = 16;
    static constexpr double kGroupedHeaderTitleBottom = 7;
    static constexpr double kGroupedFooterTitleTop = 7;
    static constexpr double kGroupedFooterTitleBottom = 16;
    // The standard swipe action's title.
    static constexpr const char* kDeleteConfirmationTitle = "删除";
    // Room either side of a swipe button's title.
    static constexpr double kSwipeButtonPadding = 15;

    explicit TableView(TableViewStyle style = TableViewStyle::Plain);
    explicit TableView(const Rect& frame, TableViewStyle style = TableViewStyle::Plain);
    ~TableView() override;

    TableViewStyle style() const { return style_; }

    // Both held weakly; setting either reloads on the next layout. The delegate is also the scroll delegate.
    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(const std::shared_ptr<TableViewDataSource>& dataSource);
    std::shared_ptr<TableViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<TableViewDelegate>& delegate);

    // --- metrics ---
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height);
    double sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(double height);
    double sectionFooterHeight() const { return sectionFooterHeight_; }
    void setSectionFooterHeight(double height);
    // Zero (the default) asks every height at a reload. Above zero, rows (headers and footers) take the
    // estimate until they first come into view; then their real height is asked once and the content size
    // refined. Heights that change above the first row on screen (measured, or rows inserted above it while
    // scrolled away from the top) move the offset with them, so what is on screen stays still.
    double estimatedRowHeight() const { return estimatedRowHeight_; }
    void setEstimatedRowHeight(double height);
    double estimatedSectionHeaderHeight() const { return estimatedSectionHeaderHeight_; }
    void setEstimatedSectionHeaderHeight(double height);
    double estimatedSectionFooterHeight() const { return estimatedSectionFooterHeight_; }
    void setEstimatedSectionFooterHeight(double height);

    // Placed at the top and bottom of the content, as wide as the table, with their own heights (read when
    // set; set the view again after changing its height).
    const std::shared_ptr<View>& tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& tableFooterView() const { return tableFooterView_; }
    void setTableFooterView(std::shared_ptr<View> view);
    // Fills the table behind everything, fixed while the content scrolls.
    const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> view);

    TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewCellSeparatorStyle style);
    const Color& separatorColor() const { return separatorColor_; }
    void setSeparatorColor(const Color& color);
    const EdgeInsets& separatorInset() const { return separatorInset_; }
    void setSeparatorInset(const EdgeInsets& inset);

    // --- data ---
    // Asks the data source and delegate everything again; the visible cells go back to the reuse queue and new
    // ones are asked for on the next layout.
    void reloadData();
    // Counts as of the last reload or update.
    long numberOfSections();
    long numberOfRowsInSection(long section);

    // --- reuse ---
    // An empty builder removes the registration.
    void registerClassForCellReuseIdentifier(CellBuilder builder, const std::string& identifier);
    template <class T> void registerClassForCellReuseIdentifier(const std::string& identifier) {
        registerClassForCellReuseIdentifier(
            [identifier]() -> std::shared_ptr<TableViewCell> {
                if constexpr (std::is_constructible_v<T, TableViewCellStyle, std::string>)
                    return std::make_shared<T>(TableViewCellStyle::Default, identifier);
                else
                    return std::make_shared<T>();
            },
            identifier);
    }
    // Cells built from a registered layout; the same as a class registration with the layout's builder.
    void registerNibForCellReuseIdentifier(CellBuilder builder, const std::string& identifier) {
        registerClassForCellReuseIdentifier(std::move(builder), identifier);
    }
    // A queued cell, else a new one from the registration; none when neither exists.
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
    // Always a cell; throws TableViewInconsistencyError when nothing is registered under the identifier.
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier,
                                                                     IndexPath indexPath);

    void registerClassForHeaderFooterViewReuseIdentifier(HeaderFooterBuilder builder, const std::string& identifier);
    template <class T> void registerClassForHeaderFooterViewReuseIdentifier(const std::string& identifier) {
        registerClassForHeaderFooterViewReuseIdentifier(
            [identifier]() -> std::shared_ptr<TableViewHeaderFooterView> {
                if constexpr (std::is_constructible_v<T, std::string>)
                    return std::make_shared<T>(identifier);
                else
                    return std::make_shared<T>();
            },
            identifier);
    }
    std::shared_ptr<TableViewHeaderFooterView>
    dequeueReusableHeaderFooterViewWithIdentifier(const std::string& identifier);

    // --- geometry and visible rows ---
    // In order of index path.
    std::vector<std::shared_ptr<TableViewCell>> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleRows();
    // None when the row has no cell now (off screen or not laid out yet).
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(IndexPath indexPath);
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell);
    // In content coordinates; none outside every row.
    std::optional<IndexPath> indexPathForRowAtPoint(Point point);
    std::vector<IndexPath> indexPathsForRowsInRect(const Rect& rect);
    // Content coordinates; the zero rect for a row or section that does not exist. A header's rect is where
    // its section puts it, pinned or not.
    Rect rectForRowAtIndexPath(IndexPath indexPath);
    Rect rectForSection(long section);
    Rect rectForHeaderInSection(long section);
    Rect rectForFooterInSection(long section);
    // None when the section's header is not on screen.
    std::shared_ptr<View> headerViewForSection(long section);
    std::shared_ptr<View> footerViewForSection(long section);

    void scrollToRowAtIndexPath(IndexPath indexPath, TableViewScrollPosition position, bool animated);
    void scrollToNearestSelectedRow(TableViewScrollPosition position, bool animated);

    // --- selection ---
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows);
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool allows);
    // No delegate calls, as on the platform. Nothing deselects every row.
    void selectRowAtIndexPath(std::optional<IndexPath> indexPath, bool animated, TableViewScrollPosition position);
    void deselectRowAtIndexPath(IndexPath indexPath, bool animated);
    std::optional<IndexPath> indexPathForSelectedRow() const;
    std::vector<IndexPath> indexPathsForSelectedRows() const;

    // --- updates ---
    // Changes between begin and end are checked and applied together at the end; outside they apply at once.
    // Deleted rows and sections are given in the old numbering, inserted ones in the new. An update whose
    // counts do not add up reloads the table from the data source, then throws TableViewInconsistencyError.
    // Rows that stay keep their heights: only inserted and reloaded rows are asked theirs. A finger down on a row
    // follows it to its new index path (onto its new cell when it is reloaded); one on a deleted row is cancelled.
    void beginUpdates();
    void endUpdates();
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
    void insertSections(const std::set<long>& sections, TableViewRowAnimation animation);
    void deleteSections(const std::set<long>& sections, TableViewRowAnimation animation);
    void reloadSections(const std::set<long>& sections, TableViewRowAnimation animation);

    // --- editing ---
    bool isEditing() const { return editing_; }
    // Also closes an open swipe.
    void setEditing(bool editing, bool animated);
    // The swipe button's title: the data source's, else the standard one.
    std::string deleteConfirmationTitleForRowAtIndexPath(IndexPath indexPath);
    // What the swipe shows: the delegate's actions, else nothing (the standard delete button).
    std::optional<std::vector<TableViewRowActionRef>> editActionsForRowAtIndexPath(IndexPath indexPath);
    // What a swipe and a tap on the delete button do, without showing either: asks whether the row may be
    // edited, then commits the delete. False when the row does not exist or may not be edited.
    bool commitDeleteAtIndexPath(IndexPath indexPath);
    // A tap on one of the delegate's swipe actions; false when there is no such action.
    bool performEditActionAtIndexPath(IndexPath indexPath, size_t actionIndex);
    // The row whose swipe buttons are open, if any.
    std::optional<IndexPath> swipedRow() const { return swipedRow_; }
    // Opens the row's buttons as a finished swipe would; false when the row may not be edited.
    bool showSwipeActionsForRowAtIndexPath(IndexPath indexPath);
    // Closes the open buttons, if any.
    void hideSwipeActions();
    // The open row's buttons, right to left (the first action at the right edge); empty when none is open.
    const std::vector<std::shared_ptr<Button>>& swipeActionButtons() const { return swipeButtons_; }

    // --- view ---
    void layoutSubviews() override;
    void touchesBegan(const std::vector<Touch*>& touches, const Event& event) override;
    void touchesMoved(const std::vector<Touch*>& touches, const Event& event) override;
    void touchesEnded(const std::vector<Touch*>& touches, const Event& event) override;
    void touchesCancelled(const std::vector<Touch*>& touches, const Event& event) override;
    // The swipe and the scroll share horizontal and vertical drags.
    bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;

protected:
    void contentOffsetDidChange(Point oldOffset) override;

private:
    friend class TableViewCell;

    struct SectionInfo {
        long rows = 0;
        double top = 0; // content y of the section's header
        double headerHeight = 0;
        double footerHeight = 0;
        std::vector<double> rowHeights;
        std::vector<double> rowTops; // rows + 1 entries, relative to the end of the header
        // With estimates: which heights were asked already (empty when all were).
        std::vector<bool> rowMeasured;
        long unmeasuredRows = 0;
        bool headerMeasured = true;
        bool footerMeasured = true;
        double end() const { return top + headerHeight + rowTops.back() + footerHeight; }
    };

    void init();
    // TableView.cpp: data and reuse
    void ensureData();
    void loadCounts();
    std::vector<long> currentCounts() const;
    void enqueueCell(const std::shared_ptr<TableViewCell>& cell);
    void removeFromReuseQueue(const TableViewCell* cell);
    // Queues a reusable header or footer once; other views are dropped.
    void enqueueHeaderFooter(const std::shared_ptr<View>& view);
    void removeHeaderFooterFromQueue(const View* view);
    bool isValid(IndexPath indexPath);
    // TableViewHeights.cpp: heights, offsets and estimates
    // Without askRowHeights, rows are left for the caller to fill (a batch update keeps the heights it has).
    void loadHeights(bool askRowHeights = true);
    double supplementaryHeight(long section, bool header);
    double titleHeight(const std::string& title, bool header) const;
    void measureSection(long section);
    static void refreshRowTops(SectionInfo& info);
    // Asks the real heights of the rows (and headers) in the rect that still have estimates; true if any.
    bool measureRowsInRect(const Rect& rect);
    void computeOffsets();
    void updateContentSize();
    // TableViewLayout.cpp: visible content
    void layoutVisibleContent();
    void layoutSupplementary(const Rect& visible, bool header);
    Rect supplementaryFrame(long section, bool header, const Rect& visible) const;
    std::shared_ptr<View> makeSupplementaryView(long section, bool header);
    void showCell(IndexPath indexPath, const std::shared_ptr<TableViewCell>& cell, bool isNew);
    void hideCell(IndexPath indexPath, const std::shared_ptr<TableViewCell>& cell);
    void dropVisibleContent();
    int sectionLocationFor(IndexPath indexPath) const;
    // TableViewSelection.cpp: selection and touches
    void selectRowByTap(IndexPath indexPath);
    void setRowSelected(IndexPath indexPath, bool selected, bool animated);
    void endTracking(bool cancelled, std::optional<Point> point);
    bool touchesSupplementaryView(Point point) const;
    void accessoryButtonTapped(TableViewCell& cell);
    // TableViewUpdates.cpp: batch updates
    void applyUpdates(BatchUpdate update);
    void keepMeasuredHeights(const std::vector<SectionInfo>& old, const BatchUpdatePlan& plan);
    void keepRowHeights(const std::vector<SectionInfo>& old, const BatchUpdatePlan& plan);
    void scheduleUpdate(const std::function<void(BatchUpdate&)>& change);
    // TableViewEditing.cpp: swipe to delete and actions
    bool canSwipeRow(IndexPath indexPath);
    void handleSwipe(GestureRecognizer& recognizer);
    void buildSwipeButtons(IndexPath indexPath);
    void setSwipeOffset(double offset);
    double swipeButtonsWidth() const;
    void commitSwipeButton(size_t index);

    TableViewStyle style_ = TableViewStyle::Plain;
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> delegate_;

    double rowHeight_ = kDefaultRowHeight;
    double sectionHeaderHeight_ = kPlainSectionHeaderHeight;
    double sectionFooterHeight_ = kPlainSectionHeaderHeight;
    double estimatedRowHeight_ = 0;
    double estimatedSectionHeaderHeight_ = 0;
    double estimatedSectionFooterHeight_ = 0;
    std::shared_ptr<View> tableHeaderView_;
    std::shared_ptr<View> tableFooterView_;
    double tableHeaderHeight_ = 0;
    double tableFooterHeight_ = 0;
    std::shared_ptr<View> backgroundView_;
    TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
    Color separatorColor_ = Color::fromHex(0xC8C7CC);
    EdgeInsets separatorInset_{0, 15, 0, 0};

    bool dataDirty_ = true;
    bool heightsDirty_ = false;
    // The width the heights were worked out for; titles wrap by it.
    double heightsWidth_ = -1;
    std::vector<SectionInfo> sections_;
    double contentHeight_ = 0;
    // Header and footer views asked for while working out heights, kept until they are shown.
    std::unordered_map<long, std::shared_ptr<View>> pendingHeaders_;
    std::unordered_map<long, std::shared_ptr<View>> pendingFooters_;

    std::map<IndexPath, std::shared_ptr<TableViewCell>> visibleCells_;
    std::map<long, std::shared_ptr<View>> visibleHeaders_;
    std::map<long, std::shared_ptr<View>> visibleFooters_;
    std::unordered_map<std::string, CellBuilder> cellBuilders_;
    std::unordered_map<std::string, std::vector<std::shared_ptr<TableViewCell>>> reuseQueues_;
    std::unordered_map<std::string, HeaderFooterBuilder> headerFooterBuilders_;
    std::unordered_map<std::string, std::vector<std::shared_ptr<TableViewHeaderFooterView>>> headerFooterQueues_;
    bool inLayout_ = false;
    bool laidOut_ = false;
    bool layoutAgain_ = false;

    bool allowsSelection_ = true;
    bool allowsMultipleSelection_ = false;
    std::set<IndexPath> selected_;
    bool editing_ = false;

    int updateDepth_ = 0;
    BatchUpdate pendingUpdate_;

    // The touch that went down on a row; compared only, never read.
    const Touch* trackedTouch_ = nullptr;
    // The same touch while it lives, for handing it over when a reload drops the cell it went down on.
    std::weak_ptr<Touch> trackedTouchRef_;
    std::optional<IndexPath> trackedRow_;
    bool trackedHighlighted_ = false;

    // Swipe to delete: the recognizer, the open (or opening) row, how far its cell is moved left, and the
    // buttons behind it.
    std::shared_ptr<PanGestureRecognizer> swipeRecognizer_;
    std::optional<IndexPath> swipedRow_;
    double swipeOffset_ = 0;
    double swipeStartOffset_ = 0;
    std::shared_ptr<View> swipeActionsView_;
    std::vector<std::shared_ptr<Button>> swipeButtons_;
    // The delegate's actions the buttons stand for; empty for the standard delete button.
    std::vector<TableViewRowActionRef> swipeActions_;
};

using TableViewRef = std::shared_ptr<TableView>;

} // namespace ui
