#pragma once

#include "Interface/Base/MVStaticTableViewController.h"
#include "Interface/Cell/QBTableViewCell.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/TextField.h"
#include "ui/TextView.h"

#include <memory>
#include <string>
#include <string_view>

// A multi-line text view that shows a grey placeholder while empty.
class MVChatGroupTextView : public ui::TextView, public ui::TextViewDelegate {
public:
    MVChatGroupTextView();
    void setPlaceholder(const std::string& placeholder);
    const std::shared_ptr<ui::Label>& placeholderLabel() const { return placeholderLabel_; }
    void updatePlaceholder();
    void layoutSubviews() override;
    void textViewDidChange(ui::TextView& textView) override;

private:
    std::shared_ptr<ui::Label> placeholderLabel_;
};

// The form that creates a chat group: its type, name, introduction and avatar. On success the new group's chat
// takes the form's place on the stack. Main run loop only.
class MVCreateChatGroupController : public MVStaticTableViewController {
public:
    static constexpr const char* kClassName = "MVCreateChatGroupController";
    static constexpr double kNameRowHeight = 44;
    static constexpr double kIntroductionRowHeight = 156;
    // A name is refused from this many display units on.
    static constexpr int64_t kNameUnitsRefused = 16;

    void viewDidLoad() override;
    void popSelf() override;

    void onSelected(const std::shared_ptr<ui::Button>& sender);
    void onHelp();
    void onPhoto();
    void onCreate();

    // White space and line breaks gone from both ends.
    static std::string trimmed(std::string_view text);
    // The toast of the first check the input fails, empty when it passes.
    static std::string firstFailedCheck(const std::string& name, const std::string& sign, bool hasImage);

    const ui::ImageRef& image() const { return image_; }
    std::shared_ptr<ui::Button> bnNormal() const { return bnNormal_.lock(); }
    std::shared_ptr<ui::Button> bnCheckIn() const { return bnCheckIn_.lock(); }
    std::shared_ptr<ui::Button> bnHelp() const { return bnHelp_.lock(); }
    std::shared_ptr<ui::TextField> titleTextField() const { return titleTextField_.lock(); }
    std::shared_ptr<MVChatGroupTextView> contentTextView() const { return contentTextView_.lock(); }
    std::shared_ptr<ui::Label> photosLabel() const { return photosLabel_.lock(); }
    std::shared_ptr<ui::Button> bnPhoto() const { return bnPhoto_.lock(); }
    const std::shared_ptr<QBTableViewCell>& typeCell() const { return typeCell_; }
    const std::shared_ptr<QBTableViewCell>& titleCell() const { return titleCell_; }
    const std::shared_ptr<QBTableViewCell>& contentCell() const { return contentCell_; }
    const std::shared_ptr<QBTableViewCell>& photosCell() const { return photosCell_; }

private:
    void buildNavigationBar();
    void buildTableView();
    void buildTypeCell();
    void buildPhotosCell();
    void created(const std::shared_ptr<ui::ViewController>& chat);

    ui::ImageRef image_;
    std::shared_ptr<QBTableViewCell> typeCell_;
    std::shared_ptr<QBTableViewCell> titleCell_;
    std::shared_ptr<QBTableViewCell> contentCell_;
    std::shared_ptr<QBTableViewCell> photosCell_;
    std::weak_ptr<ui::Button> bnNormal_;
    std::weak_ptr<ui::Button> bnCheckIn_;
    std::weak_ptr<ui::Button> bnHelp_;
    std::weak_ptr<ui::TextField> titleTextField_;
    std::weak_ptr<MVChatGroupTextView> contentTextView_;
    std::weak_ptr<ui::Label> photosLabel_;
    std::weak_ptr<ui::Button> bnPhoto_;
};
