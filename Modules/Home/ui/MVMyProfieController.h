#pragma once

#include "Interface/Base/MVStaticTableViewController.h"
#include "Interface/Cell/MVRightDetailTableViewCell.h"
#include "Interface/ImageView/MVAvatarImageView.h"

#include "platform/NotificationCenter.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <memory>

class MVAudioBarView;
class MVProfileHeaderCell;

// The bar's settings button, a class of its own so that walks and tests can name it.
class MVSettingBarButton : public ui::Button {};

// The "me" tab: the signed-in person's header and the rows to their own things. The rows follow the edition,
// the store-review switch, the invite setting and the teacher's review state as they were at load; the texts
// follow the account and the own profile whenever either changes.
class MVMyProfieController : public MVStaticTableViewController {
public:
    static constexpr const char* kStudentPage = "s_my_profile_page";
    static constexpr const char* kTeacherPage = "t_my_profile_page";
    static constexpr long kSettingDotTag = 1;
    static constexpr double kSettingDotSize = 7;
    static constexpr const char* kInvitePage = "vosel/web/moravin/bonus/bonus_new.html?id=%@&token=%@&h_lc=%@";

    ~MVMyProfieController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    void reloadInfo();
    void audioPlayerStateChanged();
    void onBadge();
    void onFavorTeacher();
    void onChallenge();
    void onAvatarImageView();
    void onSetting();

    // The header of the edition and the rows, for those who drive the screen.
    const std::shared_ptr<MVProfileHeaderCell>& headerCell() const { return headerCell_; }
    const std::shared_ptr<MVRightDetailTableViewCell>& audioCell() const { return audioCell_; }
    const std::shared_ptr<MVRightDetailTableViewCell>& myCourseCell() const { return myCourseCell_; }
    const std::shared_ptr<MVRightDetailTableViewCell>& myNoteCell() const { return myNoteCell_; }
    const std::shared_ptr<MVRightDetailTableViewCell>& myReserveCell() const { return myReserveCell_; }
    const std::shared_ptr<MVRightDetailTableViewCell>& balanceCell() const { return balanceCell_; }
    const std::shared_ptr<MVRightDetailTableViewCell>& priceCell() const { return priceCell_; }
    const std::shared_ptr<MVRightDetailTableViewCell>& recordingCell() const { return recordingCell_; }
    const std::shared_ptr<MVRightDetailTableViewCell>& myStudentCell() const { return myStudentCell_; }
    const std::shared_ptr<MVRightDetailTableViewCell>& feedbackCell() const { return feedbackCell_; }
    const std::shared_ptr<MVRightDetailTableViewCell>& hongbaoCell() const { return hongbaoCell_; }
    const std::shared_ptr<MVRightDetailTableViewCell>& helpCell() const { return helpCell_; }
    const std::shared_ptr<MVRightDetailTableViewCell>& applyCell() const { return applyCell_; }
    const std::shared_ptr<MVRightDetailTableViewCell>& applicationGuidelineCell() const {
        return applicationGuidelineCell_;
    }
    const std::shared_ptr<ui::Button>& settingButton() const { return settingButton_; }
    // The invite page's address for the signed-in person.
    static std::string inviteUrl();

private:
    void buildCells();
    void buildSections();
    void openInvitePage();
    // What a tap on each row does.
    void onMyInfo();
    void onBalance();
    void onMyCourses();
    void onMyNotes();
    void onMyReservations();
    void onPrice();
    void onRecording();
    void onMyStudents();
    void onFeedback();
    void onInvite();
    void onHelp();
    void onApply();
    void onApplicationGuideline();
    void studentEvent(const std::string& tag) const;
    void teacherEvent(const std::string& tag) const;

    std::shared_ptr<MVProfileHeaderCell> headerCell_;
    std::shared_ptr<MVRightDetailTableViewCell> audioCell_, myCourseCell_, myNoteCell_, myReserveCell_, balanceCell_,
        priceCell_, recordingCell_, myStudentCell_, feedbackCell_, hongbaoCell_, helpCell_, applyCell_,
        applicationGuidelineCell_;
    std::shared_ptr<ui::Button> settingButton_;
    std::shared_ptr<MVAudioBarView> audioBarView_;
    // The store-review switch as the rows were built with it.
    bool reviewAtLoad_ = false;
    platform::NotificationToken playerToken_, accountToken_, profileToken_;
};

// The profile header row: avatar, name, gender, an "edit" mark and the album button; in the student editions
// three entries below (badges, followed teachers, challenges).
class MVProfileHeaderCell : public MVTableViewCell {
public:
    explicit MVProfileHeaderCell(bool student);

    void layoutSubviews() override;

    const std::shared_ptr<MVAvatarImageView>& avatarImageView() const { return avatarImageView_; }
    const std::shared_ptr<ui::ImageView>& genderImageView() const { return genderImageView_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::Label>& nameEditLabel() const { return nameEditLabel_; }
    const std::shared_ptr<ui::Button>& photoButton() const { return photoButton_; }
    // Student editions only: the three entries, left to right.
    const std::shared_ptr<ui::Button>& leftButton() const { return leftButton_; }
    const std::shared_ptr<ui::Button>& middleButton() const { return middleButton_; }
    const std::shared_ptr<ui::Button>& bnChallengeActivity() const { return rightButton_; }

private:
    bool student_;
    std::shared_ptr<MVAvatarImageView> avatarImageView_;
    std::shared_ptr<ui::ImageView> genderImageView_;
    std::shared_ptr<ui::Label> nameLabel_, nameEditLabel_;
    std::shared_ptr<ui::Button> photoButton_, leftButton_, middleButton_, rightButton_;
};
