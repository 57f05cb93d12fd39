/*
 * Declares a static-table screen that owns its row cells, its voice buttons and its birthday view
 * through shared pointers. The screen is also the birthday view's delegate, so a confirmed date
 * comes back to the object that holds the row showing it. The profile tab pushes a fresh instance
 * each time its header is tapped, so nothing kept in these members carries over from one visit to
 * the next.
 */
#pragma once

#include "Home/MVBirthdayView.h"

#include "Interface/Base/MVStaticTableViewController.h"
#include "Interface/Cell/MVRightDetailTableViewCell.h"
#include "Interface/ImageView/MVAvatarImageView.h"

#include "platform/NotificationCenter.h"

#include <memory>
#include <string>

// A forward declaration is enough here because the class is only held through shared_ptr. Code
// that calls anything on voiceButton() or autoReplyButton() must include the full type itself.
class MVVoiceButton;

// Being inline, this is one object across all including files. Use the constant on both the
// posting and the observing side, since a mistyped copy of the text would still compile.
inline constexpr char kGlobalNotificationTeacherTitleUpdate[] = "GlobalNotificationTeacherTitleUpdate";

// "个人信息": the signed-in person's public profile. Avatar, gender and birthday change in place; the other rows
// open their editors. Every change goes through the account, which stores the reply's profile.
class MVMyInfoController : public MVStaticTableViewController, public MVBirthdayViewDelegate {
public:
    ~MVMyInfoController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void reloadInfo();
    void initTitleCell();
    void teacherTitleUpdate(const platform::UserInfo& info);
    void okPressedWithDate(double date) override;
    void onDismiss();
    // The gender sheet's choices: 1 male, 2 female.
    void changeGender(int64_t gender);
    // The picked avatar, uploaded as JPEG.
    void uploadAvatar(const ui::ImageRef& image);
    // The birthday row's text for a date: year-month-day without leading zeros, in the phone's time zone.
    static std::string birthdayText(double date);

    // The accessors return const references to the shared pointers: a caller can change a cell's
    // content but cannot swap the cell. Copy the pointer to keep the cell longer than the screen.
    const std::shared_ptr<MVTableViewCell>& avatarCell() const { return avatarCell_; }
    const std::shared_ptr<MVAvatarImageView>& avatarImageView() const { return avatarImageView_; }
    const std::shared_ptr<MVRightDetailTableViewCell>& nameCell() const { return nameCell_; }
    const std::shared_ptr<MVRightDetailTableViewCell>& genderCell() const { return genderCell_; }
    const std::shared_ptr<MVRightDetailTableViewCell>& birthdayCell() const { return birthdayCell_; }
    const std::shared_ptr<MVRightDetailTableViewCell>& phoneCell() const { return phoneCell_; }
    const std::shared_ptr<MVRightDetailTableViewCell>& passwordCell() const { return passwordCell_; }
    const std::shared_ptr<MVRightDetailTableViewCell>& titleCell() const { return titleCell_; }
    const std::shared_ptr<MVRightDetailTableViewCell>& signCell() const { return signCell_; }
    const std::shared_ptr<MVRightDetailTableViewCell>& voiceCell() const { return voiceCell_; }
    const std::shared_ptr<MVRightDetailTableViewCell>& labelsCell() const { return labelsCell_; }
    const std::shared_ptr<MVRightDetailTableViewCell>& autoReplyCell() const { return autoReplyCell_; }
    const std::shared_ptr<MVVoiceButton>& voiceButton() const { return voiceButton_; }
    const std::shared_ptr<MVVoiceButton>& autoReplyButton() const { return autoReplyButton_; }
    const std::shared_ptr<MVBirthdayView>& birthdayView() const { return birthdayView_; }

private:
    void buildCells();
    bool isPresentedRoot() const;
    void setTitleState(const std::string& title, int64_t state);

    std::shared_ptr<MVTableViewCell> avatarCell_;
    std::shared_ptr<MVAvatarImageView> avatarImageView_;
    std::shared_ptr<MVRightDetailTableViewCell> nameCell_, genderCell_, birthdayCell_, phoneCell_, passwordCell_,
        titleCell_, signCell_, voiceCell_, labelsCell_, autoReplyCell_;
    std::shared_ptr<MVVoiceButton> voiceButton_, autoReplyButton_;
    std::shared_ptr<MVBirthdayView> birthdayView_;
    platform::NotificationToken titleToken_;
};
