#pragma once

#include "LiveUI/MVLiveFormRows.h"

#include "Live/MVLiveModel.h"

#include "Interface/Base/MVStaticTableViewController.h"
#include "Interface/ImageView/MVImageView.h"
#include "platform/NotificationCenter.h"
#include "ui/Image.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The owner's form for the three things of a live that stay open: title, brief and cover. Nothing changed, it
// closes without a request (and without asking on the way back). The updated live reaches the opener through
// the success block; the form never changes the live it was given.
class MVTeacherEditLiveViewController : public MVStaticTableViewController {
public:
    static constexpr const char* kClassName = "MVTeacherEditLiveViewController";
    using EditLiveSuccessBlock = std::function<void(const std::shared_ptr<MVLiveModel>& live)>;

    static std::shared_ptr<MVTeacherEditLiveViewController> initWithLive(const std::shared_ptr<MVLiveModel>& live);

    // The message of the first failing check, nothing when both pass.
    static std::optional<std::string> firstFailure(const std::string& title, const std::string& brief);
    // The title (compared trimmed) and the brief (compared as typed) equal the live's and no new cover was picked.
    static bool isUnchanged(const MVLiveModel& live, const std::string& title, const std::string& brief,
                            bool hasNewCover);

    ~MVTeacherEditLiveViewController() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void popSelf() override;

    void onCover();
    void onOk();
    void setCoverImage(const ui::ImageRef& image);
    void keyboardWillShow(const platform::Notification& notification);
    void keyboardWillHide();

    const std::shared_ptr<MVLiveModel>& live() const { return live_; }
    const EditLiveSuccessBlock& editLiveSuccessBlock() const { return editLiveSuccessBlock_; }
    void setEditLiveSuccessBlock(EditLiveSuccessBlock block) { editLiveSuccessBlock_ = std::move(block); }
    const std::shared_ptr<QBTableViewCell>& editTitleCell() const { return editTitleCell_; }
    const std::shared_ptr<QBTableViewCell>& editBriefCell() const { return editBriefCell_; }
    const std::shared_ptr<QBTableViewCell>& editCoverCell() const { return editCoverCell_; }
    const std::shared_ptr<ui::TextField>& titleCellTextField() const { return titleCellTextField_; }
    const std::shared_ptr<MVLiveBriefTextView>& briefCellTextView() const { return briefCellTextView_; }
    const std::shared_ptr<ui::Button>& bnCover() const { return bnCover_; }
    const std::shared_ptr<MVImageView>& coverImageView() const { return coverImageView_; }
    const ui::ImageRef& coverImage() const { return coverImage_; }
    double titleWidth() const { return titleWidth_; }

private:
    void buildUI();
    void buildTableView();
    void popNow();

    std::shared_ptr<MVLiveModel> live_;
    std::shared_ptr<QBTableViewCell> editTitleCell_, editBriefCell_, editCoverCell_;
    std::shared_ptr<ui::TextField> titleCellTextField_;
    std::shared_ptr<MVLiveBriefTextView> briefCellTextView_;
    std::shared_ptr<ui::Button> bnCover_;
    std::shared_ptr<MVImageView> coverImageView_;
    ui::ImageRef coverImage_;
    double titleWidth_ = 0;
    EditLiveSuccessBlock editLiveSuccessBlock_;
    platform::NotificationToken keyboardShowToken_, keyboardHideToken_;
};
