#pragma once

#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/View.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {

class TableView;

// Numbered as the platform numbers them.
enum class TableViewCellStyle { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };
enum class TableViewCellSelectionStyle { None = 0, Blue = 1, Gray = 2, Default = 3 };
enum class TableViewCellAccessoryType {
    None = 0,
    DisclosureIndicator = 1,
    DetailDisclosureButton = 2,
    Checkmark = 3,
    DetailButton = 4,
};
enum class TableViewCellEditingStyle { None = 0, Delete = 1, Insert = 2 };

// One row of a table. Subviews belong in the content view, which leaves room for the accessory on the right.
// The labels and the image view are made on first use.
class TableViewCell : public View {
public:
    // The row's place in its section, as the table reports it to setSectionLocation.
    static constexpr int kSectionLocationMiddle = 1;
    static constexpr int kSectionLocationFirst = 2;
    static constexpr int kSectionLocationLast = 3;
    static constexpr int kSectionLocationOnly = 4;
    // Left margin of the built-in labels.
    static constexpr double kContentMargin = 15;

    TableViewCell();
    TableViewCell(TableViewCellStyle style, std::string reuseIdentifier);
    ~TableViewCell() override;

    TableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    // The table sets it on cells its registered builders make.
    void setReuseIdentifier(std::string identifier) { reuseIdentifier_ = std::move(identifier); }

    const std::shared_ptr<View>& contentView() const { return contentView_; }
    const std::shared_ptr<Label>& textLabel();
    // Only the Value1, Value2 and Subtitle styles have one; none for the default style.
    std::shared_ptr<Label> detailTextLabel();
    const std::shared_ptr<ImageView>& imageView();

    const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(std::shared_ptr<View> view);

    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle style);
    TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    virtual void setAccessoryType(TableViewCellAccessoryType type);
    // Takes the place of the accessory type's own mark.
    const std::shared_ptr<View>& accessoryView() const { return accessoryView_; }
    void setAccessoryView(std::shared_ptr<View> view);
    // The width the accessory takes from the content view.
    double accessoryWidth() const;

    // Where the separator under the row starts and ends; none means the table's inset.
    std::optional<EdgeInsets> separatorInset() const { return separatorInset_; }
    void setSeparatorInset(std::optional<EdgeInsets> inset) { separatorInset_ = inset; }

    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted, bool animated);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected, bool animated);

    int sectionLocation() const { return sectionLocation_; }
    // The table calls it whenever it lays the row out at a new place in its section.
    virtual void setSectionLocation(int location, bool animated);

    // Called by the table before it hands the cell out again.
    virtual void prepareForReuse() {}

    void layoutSubviews() override;

private:
    friend class TableView;
    void init();
    void updateStateViews();
    void updateAccessory();
    // The table's separator line, kept above everything else in the cell; none when the table shows none.
    void setSeparatorLine(bool shown, const Color& color, const EdgeInsets& inset);

    TableViewCellStyle style_ = TableViewCellStyle::Default;
    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<Label> textLabel_;
    std::shared_ptr<Label> detailTextLabel_;
    std::shared_ptr<ImageView> imageView_;
    std::shared_ptr<View> backgroundView_;
    std::shared_ptr<View> selectedBackgroundView_;
    std::shared_ptr<View> defaultSelectedBackground_;
    std::shared_ptr<View> accessoryView_;
    std::shared_ptr<View> accessoryMark_; // drawn mark of the accessory type
    std::shared_ptr<View> separatorLine_;
    EdgeInsets separatorLineInset_;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Default;
    TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
    std::optional<EdgeInsets> separatorInset_;
    bool highlighted_ = false;
    bool selected_ = false;
    int sectionLocation_ = 0;
};

using TableViewCellRef = std::shared_ptr<TableViewCell>;

// A reusable section header or footer with a text label.
class TableViewHeaderFooterView : public View {
public:
    TableViewHeaderFooterView();
    explicit TableViewHeaderFooterView(std::string reuseIdentifier);

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    void setReuseIdentifier(std::string identifier) { reuseIdentifier_ = std::move(identifier); }
    const std::shared_ptr<View>& contentView() const { return contentView_; }
    const std::shared_ptr<Label>& textLabel();
    const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> view);

    virtual void prepareForReuse() {}
    void layoutSubviews() override;

private:
    friend class TableView;
    void init();

    std::string reuseIdentifier_;
    // Room around the text label; the table sets it on the titles of grouped tables.
    std::optional<EdgeInsets> titleInsets_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<Label> textLabel_;
    std::shared_ptr<View> backgroundView_;
};

using TableViewHeaderFooterViewRef = std::shared_ptr<TableViewHeaderFooterView>;

} // namespace ui
