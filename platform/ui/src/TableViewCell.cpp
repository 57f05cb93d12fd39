/*
 * Builds table cells and section header or footer views: their labels, image, backgrounds,
 * accessory and separator. Subviews are created when first asked for or needed, and the setters
 * mostly record state and request layout, leaving the geometry to layoutSubviews(). Highlight and
 * selection both end in updateStateViews(), which adds or removes the selected background and
 * passes the state to the labels and image. The accessory is rebuilt by updateAccessory(), and its
 * width is taken from the content view at layout. A tap on a detail button goes to the table that
 * directly holds the cell.
 */
#include "ui/TableViewCell.h"

#include "ui/Control.h"
#include "ui/Screen.h"
#include "ui/TableView.h"

#include <cairo.h>

#include <algorithm>

namespace ui {

namespace {

// Declared ahead because the mark view below calls it from its inline drawing code.
void drawChevron(cairo_t* cr, const Rect& b);

// The mark a built-in accessory type draws: a chevron or a tick, in the tint or a light grey.
class AccessoryMarkView : public View {
public:
    explicit AccessoryMarkView(TableViewCellAccessoryType type) : type_(type) {
        // Touches pass through the mark to the cell, so tapping a chevron or tick acts on the row.
        setUserInteractionEnabled(false);
        setOpaque(false);
    }

    void drawRect(cairo_t* cr, const Rect&) override {
        Rect b = bounds();
        // Saving and restoring keeps the line width, caps and colour from leaking into whatever is
        // drawn next on the same context.
        cairo_save(cr);
        cairo_set_line_width(cr, 2);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        if (type_ == TableViewCellAccessoryType::Checkmark) {
            Color c = tintColor();
            cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
            // The tick scales with the view. In a 25 x 44 mark it runs from (3.75, 22) down to
            // (10, 33) and up to (21.25, 11).
            cairo_move_to(cr, b.minX() + b.width() * 0.15, b.midY());
            cairo_line_to(cr, b.minX() + b.width() * 0.4, b.maxY() - b.height() * 0.25);
            cairo_line_to(cr, b.maxX() - b.width() * 0.15, b.minY() + b.height() * 0.25);
            cairo_stroke(cr);
        } else {
            drawChevron(cr, b);
        }
        cairo_restore(cr);
    }

private:
    TableViewCellAccessoryType type_;
};

// Draws a chevron (disclosure) at the right of the rect.
void drawChevron(cairo_t* cr, const Rect& b) {
    cairo_set_source_rgba(cr, 0.78, 0.78, 0.8, 1);
    // The chevron has a fixed size, 6 wide and 12 high, with its tip 4 from the right edge. In a
    // mark 19 wide it spans x 9 to 15.
    double x = b.maxX() - 4;
    cairo_move_to(cr, x - 6, b.midY() - 6);
    cairo_line_to(cr, x, b.midY());
    cairo_line_to(cr, x - 6, b.midY() + 6);
    cairo_stroke(cr);
}

// The detail button of the detail accessories: a circled "i" in the tint, with the chevron beside it for
// the detail disclosure. A tap reports to the row's table instead of selecting the row.
class DetailAccessoryButton : public Control {
public:
    static constexpr double kRadius = 11;

    explicit DetailAccessoryButton(TableViewCellAccessoryType type) : type_(type) { setOpaque(false); }

    void drawRect(cairo_t* cr, const Rect&) override {
        Rect b = bounds();
        cairo_save(cr);
        cairo_set_line_width(cr, 1.5);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        // Alone, the circle ends 2 from the right edge: a button 33 wide has its centre at 20 and
        // the circle from 9 to 31.
        double cx = b.maxX() - kRadius - 2;
        if (type_ == TableViewCellAccessoryType::DetailDisclosureButton) {
            drawChevron(cr, b);
            // Counts back from the right: 4 of margin, 6 of chevron, a gap of 12, then the radius.
            // A button 53 wide again gets its centre at 20, with the chevron starting at 43.
            cx = b.maxX() - 4 - 6 - 12 - kRadius;
        }
        Color c = tintColor();
        // While pressed, the button fades to 30 percent of the tint's alpha.
        cairo_set_source_rgba(cr, c.red, c.green, c.blue, isHighlighted() ? c.alpha * 0.3 : c.alpha);
        // Starts a fresh subpath so that no line is drawn from an earlier point to the start of
        // the arc.
        cairo_new_sub_path(cr);
        cairo_arc(cr, cx, b.midY(), kRadius, 0, 6.283185307179586);
        cairo_stroke(cr);
        // The "i": a dot and a stem.
        cairo_arc(cr, cx, b.midY() - 5, 1.2, 0, 6.283185307179586);
        cairo_fill(cr);
        cairo_set_line_width(cr, 2);
        cairo_move_to(cr, cx, b.midY() - 1.5);
        cairo_line_to(cr, cx, b.midY() + 6);
        cairo_stroke(cr);
        cairo_restore(cr);
    }

private:
    TableViewCellAccessoryType type_;
};

// Room the accessory types take from the content view, as the platform gives it.
double widthForAccessoryType(TableViewCellAccessoryType type) {
    switch (type) {
    case TableViewCellAccessoryType::None:
        return 0;
    case TableViewCellAccessoryType::DisclosureIndicator:
        return 34;
    case TableViewCellAccessoryType::DetailDisclosureButton:
        return 68;
    case TableViewCellAccessoryType::Checkmark:
        return 40;
    case TableViewCellAccessoryType::DetailButton:
        return 48;
    }
    // Reached just for a value outside the enum, which then takes no room.
    return 0;
}

} // namespace

TableViewCell::TableViewCell() : View(Rect{0, 0, 320, 44}) {
    init();
}

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect{0, 0, 320, 44}), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
    init();
}

TableViewCell::~TableViewCell() = default;

void TableViewCell::init() {
    setBackgroundColor(Color::whiteColor());
    // Created during construction because the label and image accessors add their views to it
    // without a check.
    contentView_ = std::make_shared<View>(bounds());
    addSubview(contentView_);
}

// Asking for the label creates it, so code that merely wants to look should use the field, as
// layoutSubviews() does.
const std::shared_ptr<Label>& TableViewCell::textLabel() {
    if (!textLabel_) {
        textLabel_ = std::make_shared<Label>();
        textLabel_->setFont(Font::systemFontOfSize(17));
        // A clear background lets the selected background behind the content show through.
        textLabel_->setBackgroundColor(Color::clearColor());
        contentView_->addSubview(textLabel_);
        setNeedsLayout();
    }
    return textLabel_;
}

std::shared_ptr<Label> TableViewCell::detailTextLabel() {
    // The default style has no detail label, so callers must be ready for null.
    if (style_ == TableViewCellStyle::Default)
        return nullptr;
    if (!detailTextLabel_) {
        detailTextLabel_ = std::make_shared<Label>();
        detailTextLabel_->setBackgroundColor(Color::clearColor());
        bool subtitle = style_ == TableViewCellStyle::Subtitle;
        detailTextLabel_->setFont(Font::systemFontOfSize(subtitle ? 12 : 17));
        detailTextLabel_->setTextColor(subtitle ? Color::blackColor() : Color::grayColor());
        // Value1 places the detail at the right end of the row, so its text is aligned to that
        // side.
        if (style_ == TableViewCellStyle::Value1)
            detailTextLabel_->setTextAlignment(TextAlignment::Right);
        contentView_->addSubview(detailTextLabel_);
        setNeedsLayout();
    }
    return detailTextLabel_;
}

const std::shared_ptr<ImageView>& TableViewCell::imageView() {
    if (!imageView_) {
        imageView_ = std::make_shared<ImageView>();
        contentView_->addSubview(imageView_);
        setNeedsLayout();
    }
    return imageView_;
}

namespace {
// Puts the new background behind everything else in its host, in place of the old one.
void replaceBackgroundView(View& host, std::shared_ptr<View>& slot, std::shared_ptr<View> view) {
    // Setting the view that is already there does nothing, which keeps its place among the
    // subviews.
    if (view == slot)
        return;
    if (slot)
        slot->removeFromSuperview();
    slot = std::move(view);
    // A null view just clears the slot, with the old one already removed.
    if (slot)
        host.insertSubviewAt(slot, 0);
    host.setNeedsLayout();
}
} // namespace

void TableViewCell::setBackgroundView(std::shared_ptr<View> view) {
    replaceBackgroundView(*this, backgroundView_, std::move(view));
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
    if (view == selectedBackgroundView_)
        return;
    // updateStateViews() knows the new view alone, so the old one has to be taken out here, before
    // the slot is overwritten.
    if (selectedBackgroundView_)
        selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(view);
    // On a row that is lit now, the new background appears at once; otherwise it waits outside the
    // view tree until the row is lit.
    updateStateViews();
    setNeedsLayout();
}

void TableViewCell::setSelectionStyle(TableViewCellSelectionStyle style) {
    selectionStyle_ = style;
    updateStateViews();
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type) {
    // An unchanged type returns early, so a detail button in use is not thrown away and rebuilt.
    if (type == accessoryType_)
        return;
    accessoryType_ = type;
    updateAccessory();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view) {
    if (view == accessoryView_)
        return;
    if (accessoryView_)
        accessoryView_->removeFromSuperview();
    accessoryView_ = std::move(view);
    updateAccessory();
}

void TableViewCell::updateAccessory() {
    // The built-in mark is dropped first in all cases, then one is made again if it is still
    // wanted.
    if (accessoryMark_) {
        accessoryMark_->removeFromSuperview();
        accessoryMark_.reset();
    }
    // A custom view wins over the type. The type is kept, so clearing the custom view brings its
    // mark back.
    if (accessoryView_) {
        addSubview(accessoryView_);
    } else if (accessoryType_ == TableViewCellAccessoryType::DetailButton ||
               accessoryType_ == TableViewCellAccessoryType::DetailDisclosureButton) {
        auto button = std::make_shared<DetailAccessoryButton>(accessoryType_);
        // The cell owns the button and the button owns this action, so a strong reference here
        // would keep the cell alive for good.
        std::weak_ptr<View> weakCell = weak_from_this();
        button->addAction(
            [weakCell](Control&, const Event*) {
                auto cell = std::static_pointer_cast<TableViewCell>(weakCell.lock());
                if (!cell)
                    return;
                // The table is found at the time of the tap. A cell that does not sit directly in
                // a table ignores it.
                if (auto table = std::dynamic_pointer_cast<TableView>(cell->superview()))
                    table->accessoryButtonTapped(*cell);
            },
            ControlEventTouchUpInside);
        accessoryMark_ = button;
        addSubview(accessoryMark_);
    } else if (accessoryType_ != TableViewCellAccessoryType::None) {
        accessoryMark_ = std::make_shared<AccessoryMarkView>(accessoryType_);
        addSubview(accessoryMark_);
    }
    // The accessory was just added on top, so the separator is raised above it again.
    if (separatorLine_)
        bringSubviewToFront(separatorLine_);
    setNeedsLayout();
}

double TableViewCell::accessoryWidth() const {
    if (accessoryView_)
        return accessoryView_->frame().width() + 16;
    return widthForAccessoryType(accessoryType_);
}

void TableViewCell::setHighlighted(bool highlighted, bool /*animated*/) {
    // Kept apart from selected_, so that lifting the finger does not unlight a row that is
    // selected.
    highlighted_ = highlighted;
    updateStateViews();
}

void TableViewCell::setSelected(bool selected, bool /*animated*/) {
    selected_ = selected;
    updateStateViews();
}

void TableViewCell::setSectionLocation(int location, bool /*animated*/) {
    sectionLocation_ = location;
}

// Shows the selected background and highlights the built-in labels while the row is touched or selected,
// unless the cell has no selection style.
void TableViewCell::updateStateViews() {
    // Either state lights the row, and the style None suppresses both without forgetting them.
    bool lit = (highlighted_ || selected_) && selectionStyle_ != TableViewCellSelectionStyle::None;
    std::shared_ptr<View> selectedView = selectedBackgroundView_;
    if (!selectedView) {
        // The grey default is made the first time it is needed, so a cell that is not lit does not
        // carry one.
        if (!defaultSelectedBackground_ && lit) {
            defaultSelectedBackground_ = std::make_shared<View>();
            defaultSelectedBackground_->setBackgroundColor(Color::fromHex(0xD9D9D9));
        }
        selectedView = defaultSelectedBackground_;
    } else if (defaultSelectedBackground_) {
        // A custom background has replaced the default, which may still be showing if the row was
        // lit when the custom one was set.
        defaultSelectedBackground_->removeFromSuperview();
    }
    if (selectedView) {
        // Checking the superview makes repeated calls harmless: going from highlighted to selected
        // neither inserts the view again nor removes it.
        if (lit && selectedView->superview().get() != this) {
            // The selected view must lie above the cell's own background, or that would cover it,
            // yet below the content. With no background, index 0 does the same.
            if (backgroundView_ && backgroundView_->superview().get() == this)
                insertSubviewAbove(selectedView, backgroundView_);
            else
                insertSubviewAt(selectedView, 0);
            // Sized right here because this path does not request a layout pass.
            selectedView->setFrame(bounds());
        } else if (!lit && selectedView->superview().get() == this) {
            selectedView->removeFromSuperview();
        }
    }
    // Uses the fields and not the accessors, which would create labels the cell does not have.
    for (auto* label : {textLabel_.get(), detailTextLabel_.get()})
        if (label)
            label->setHighlighted(lit);
    if (imageView_)
        imageView_->setHighlighted(lit);
}

void TableViewCell::setSeparatorLine(bool shown, const Color& color, const EdgeInsets& inset) {
    if (!shown) {
        // Hidden rather than removed, so a reused cell can show the line again without making a
        // new view.
        if (separatorLine_)
            separatorLine_->setHidden(true);
        return;
    }
    if (!separatorLine_) {
        separatorLine_ = std::make_shared<View>();
        separatorLine_->setUserInteractionEnabled(false);
        addSubview(separatorLine_);
    }
    separatorLine_->setHidden(false);
    separatorLine_->setBackgroundColor(color);
    separatorLineInset_ = inset;
    setNeedsLayout();
}

void TableViewCell::layoutSubviews() {
    View::layoutSubviews();
    Rect b = bounds();
    double width = b.width();
    double height = b.height();
    if (backgroundView_)
        backgroundView_->setFrame(b);
    if (selectedBackgroundView_)
        selectedBackgroundView_->setFrame(b);
    if (defaultSelectedBackground_)
        defaultSelectedBackground_->setFrame(b);

    double accessory = accessoryWidth();
    // In a cell 320 wide with a disclosure indicator, the accessory takes 34 and the content gets
    // 286. The clamp covers a cell narrower than its accessory.
    contentView_->setFrame({0, 0, std::max(0.0, width - accessory), height});
    if (accessoryView_) {
        Size size = accessoryView_->frame().size;
        // Keeps the size the custom view came with and centres it vertically, 8 from the right
        // edge; accessoryWidth() reserves room to match.
        accessoryView_->setFrame({width - size.width - 8, (height - size.height) / 2, size.width, size.height});
    } else if (accessoryMark_) {
        // The mark stops 15 short of the right edge: for the indicator it starts at 286 and is 19
        // wide. A mark exists just for types that take at least 34, so this width stays positive.
        accessoryMark_->setFrame({width - accessory, 0, accessory - 15, height});
    }

    // The built-in labels: image on the left, then the text; the detail sits by the style.
    double x = kContentMargin;
    double contentWidth = contentView_->bounds().width();
    // An image view without an image takes no room. With one, the text moves right by the image's
    // width and one more margin, and the image is not scaled to the row.
    if (imageView_ && imageView_->image()) {
        Size size = imageView_->image()->size();
        imageView_->setFrame({kContentMargin, (height - size.height) / 2, size.width, size.height});
        x = kContentMargin + size.width + kContentMargin;
    }
    double available = std::max(0.0, contentWidth - x - kContentMargin);
    // A detail label with empty text counts as absent, so the title gets the full height back.
    bool hasDetail = detailTextLabel_ && !detailTextLabel_->text().empty();
    if (!hasDetail) {
        if (textLabel_)
            textLabel_->setFrame({x, 0, available, height});
    } else if (style_ == TableViewCellStyle::Subtitle) {
        if (textLabel_)
            textLabel_->setFrame({x, 0, available, height * 0.55});
        // Title and detail split the height 55 to 45: in a row 44 high, 24.2 and 19.8.
        detailTextLabel_->setFrame({x, height * 0.55, available, height * 0.45});
    } else if (style_ == TableViewCellStyle::Value2) {
        // The title column is at most 91 wide, so details line up from row to row. With 256
        // available, the detail gets 256 - 91 - 6 = 159.
        double titleWidth = std::min(available, 91.0);
        if (textLabel_)
            textLabel_->setFrame({x, 0, titleWidth, height});
        detailTextLabel_->setFrame({x + titleWidth + 6, 0, std::max(0.0, available - titleWidth - 6), height});
    } else {
        // Value1: the detail takes what it needs on the right, the title the rest.
        double detailWidth = std::min(available, detailTextLabel_->sizeThatFits({available, height}).width);
        // With 256 available and a detail that needs 60, the detail starts at x + 196 and the
        // title gets 190, which leaves a gap of 6. A very long detail can take all of it and leave
        // the title no width.
        detailTextLabel_->setFrame({x + available - detailWidth, 0, detailWidth, height});
        if (textLabel_)
            textLabel_->setFrame({x, 0, std::max(0.0, available - detailWidth - 6), height});
    }

    if (separatorLine_) {
        const EdgeInsets& in = separatorLineInset_;
        // At a scale of 2 the line is 0.5 high. The lower bound of 1 avoids dividing by zero and a
        // line thicker than one unit.
        double line = 1.0 / std::max(1.0, Screen::main().scale()); // one pixel
        separatorLine_->setFrame({in.left, height - line, std::max(0.0, width - in.left - in.right), line});
        // Raised at each layout because backgrounds or accessories may have been added above it
        // since.
        bringSubviewToFront(separatorLine_);
    }
}

// --- header and footer views ---

TableViewHeaderFooterView::TableViewHeaderFooterView() {
    init();
}

TableViewHeaderFooterView::TableViewHeaderFooterView(std::string reuseIdentifier)
    : reuseIdentifier_(std::move(reuseIdentifier)) {
    init();
}

void TableViewHeaderFooterView::init() {
    // As in the cell, the content view has to exist before textLabel() can add to it.
    contentView_ = std::make_shared<View>(bounds());
    addSubview(contentView_);
}

const std::shared_ptr<Label>& TableViewHeaderFooterView::textLabel() {
    if (!textLabel_) {
        textLabel_ = std::make_shared<Label>();
        textLabel_->setFont(Font::systemFontOfSize(14));
        textLabel_->setTextColor(Color::fromHex(0x6D6D72));
        contentView_->addSubview(textLabel_);
        setNeedsLayout();
    }
    return textLabel_;
}

void TableViewHeaderFooterView::setBackgroundView(std::shared_ptr<View> view) {
    replaceBackgroundView(*this, backgroundView_, std::move(view));
}

void TableViewHeaderFooterView::layoutSubviews() {
    View::layoutSubviews();
    Rect b = bounds();
    if (backgroundView_)
        backgroundView_->setFrame(b);
    // There is no accessory here, so the content view fills the whole bounds.
    contentView_->setFrame(b);
    if (!textLabel_)
        return;
    // Insets, when set, place the title inside the bounds. They can exceed a small view, as 15 on
    // each side of a width of 20 gives -10, so both sizes are held at 0 or more.
    if (titleInsets_) {
        Rect text = b.inset(*titleInsets_);
        textLabel_->setFrame({text.minX(), text.minY(), std::max(0.0, text.width()), std::max(0.0, text.height())});
    } else {
        // Without insets the title uses the cells' content margin on both sides, which lines it up
        // with the row titles of cells that have no image.
        textLabel_->setFrame({TableViewCell::kContentMargin, 0,
                              std::max(0.0, b.width() - 2 * TableViewCell::kContentMargin), b.height()});
    }
}

} // namespace ui
