/*
 * Declares the table row that stands for one join request, and the interface through which it
 * passes taps on to the screen that shows it. The interface hands over the cell itself and no row
 * number, so the listener has to look the row up at the moment of the tap.
 */
#pragma once

#include "ChatGroup/MVChatGroupAskModel.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/ImageView/MVAvatarImageView.h"
#include "ui/Button.h"
#include "ui/Label.h"

#include <memory>

// Declared ahead because the delegate's methods take the cell by reference, while the cell below
// stores a pointer to the delegate.
class MVChatGroupAskHandleCell;

// What a join request's row reports to its screen. Held weakly.
class MVChatGroupAskHandleCellDelegate {
public:
    virtual ~MVChatGroupAskHandleCellDelegate() = default;
    virtual void acceptButtonClickedAtCell(MVChatGroupAskHandleCell& cell, ui::Button& acceptButton) = 0;
    virtual void avatarClickedAtCell(MVChatGroupAskHandleCell& cell, const std::shared_ptr<MVUserModel>& user) = 0;
};

// One pending join request: the applicant's avatar and nickname, "请求加入“group”", and the accept button.
class MVChatGroupAskHandleCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVChatGroupAskHandleCell";
    static constexpr double kButtonCornerRadius = 4;

    static std::shared_ptr<MVChatGroupAskHandleCell> cell();
    // The layout fixes every line, so every request's row is as high.
    static double cellHeight();

    MVChatGroupAskHandleCell();
    void awakeFromNib() override;

    // The list screen passes a null ask for a row its list no longer holds. Call this on each
    // reuse, since a dequeued cell may still carry the previous request's user.
    void setCellWithChatGroupAsk(const std::shared_ptr<const MVChatGroupAskModel>& ask,
                                 std::weak_ptr<MVChatGroupAskHandleCellDelegate> delegate);
    void onButton();
    void avatarClicked();

    const std::shared_ptr<MVUserModel>& user() const { return user_; }
    const std::shared_ptr<MVAvatarImageView>& avatarImageView() const { return avatarImageView_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::Label>& contentLabel() const { return contentLabel_; }
    const std::shared_ptr<ui::Button>& button() const { return button_; }

private:
    void buildUI();

    std::shared_ptr<MVAvatarImageView> avatarImageView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> contentLabel_;
    std::shared_ptr<ui::Button> button_;
    // The screen owns the table that holds this cell, so a shared pointer here would close a
    // cycle.
    std::weak_ptr<MVChatGroupAskHandleCellDelegate> delegate_;
    std::shared_ptr<MVUserModel> user_;
};
