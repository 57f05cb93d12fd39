#pragma once

#include "Base/QBModel.h"
#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/ImageView/MVAvatarImageView.h"
#include "Interface/ImageView/MVOnlineStatusView.h"
#include "platform/KeyValueObserving.h"
#include "ui/GestureRecognizer.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"

#include <memory>
#include <unordered_set>
#include <vector>

// A title, a line of small avatars (as many as fit between the title and the detail text; teachers with their
// online-status mark) and a detail text at the right end. A tap on an avatar can open that person's page.
//
// Users are the people models. The row reads their property form: "avatarThumbUrl" and, when the first user
// is a teacher model ("MVTeacherModel" or a subclass), "status".
class MVTitleAvatarDetailTableViewCell : public MVTableViewCell, public platform::KeyValueObserver {
public:
    static constexpr const char* kClassName = "MVTitleAvatarDetailTableViewCell";
    static constexpr const char* kTeacherClassName = "MVTeacherModel";
    // Room kept at the right end: the margin and the gap before the detail text.
    static constexpr double kRightRoom = 33;
    static constexpr double kDefaultTitleWidth = 60;

    static std::shared_ptr<MVTitleAvatarDetailTableViewCell> cell();
    // 48, 68 on a pad.
    static double classCellHeight();
    // Avatar side, pitch and status mark side by idiom.
    static double avatarSide();
    static double avatarPitch();
    static double statusSide();

    MVTitleAvatarDetailTableViewCell();
    ~MVTitleAvatarDetailTableViewCell() override;
    void awakeFromNib() override;

    // An empty array keeps what is shown.
    void setCellWithUsers(const std::vector<std::shared_ptr<QBModel>>& users);
    bool enableAvatarClick() const { return enableAvatarClick_; }
    void setEnableAvatarClick(bool enable);
    void setTitleLabelWidth(double width);
    // Pushes the tapped avatar's user page on the navigation controller of the screen in view.
    void avatarImageViewClicked(ui::GestureRecognizer& recognizer);

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& detailLabel() const { return detailLabel_; }
    const ui::LayoutConstraintRef& titleLabelWidthCt() const { return titleLabelWidthCt_; }
    const std::vector<std::shared_ptr<QBModel>>& users() const { return users_; }
    bool isTeacher() const { return isTeacher_; }
    const std::vector<MVAvatarImageViewRef>& avatarImageViews() const { return avatarImageViews_; }
    const std::vector<MVOnlineStatusViewRef>& statusViews() const { return statusViews_; }
    const std::vector<MVAvatarImageViewRef>& avatarImageViewsCache() const { return avatarImageViewsCache_; }
    const std::vector<MVOnlineStatusViewRef>& statusViewsCache() const { return statusViewsCache_; }
    bool isObserving() const { return isObserving_; }

    void layoutSubviews() override;
    void observeValueForKeyPath(const std::string& keyPath, platform::KeyValueObservable* object,
                                const platform::KeyValueChange& change, void* context) override;

private:
    void buildUI();
    void layoutAvatars();
    MVAvatarImageViewRef dequeueAvatarImageView();
    MVOnlineStatusViewRef dequeueStatusView();
    // Gives the avatar the tap action once and lets it take touches by the flag.
    void applyAvatarClick(const MVAvatarImageViewRef& avatar);

    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> detailLabel_;
    ui::LayoutConstraintRef titleLabelWidthCt_;
    std::vector<std::shared_ptr<QBModel>> users_;
    bool isTeacher_ = false;
    bool enableAvatarClick_ = false;
    std::vector<MVAvatarImageViewRef> avatarImageViews_;
    std::vector<MVOnlineStatusViewRef> statusViews_;
    std::vector<MVAvatarImageViewRef> avatarImageViewsCache_;
    std::vector<MVOnlineStatusViewRef> statusViewsCache_;
    std::unordered_set<const MVAvatarImageView*> tappable_;
    bool isObserving_ = false;
    bool inAvatarLayout_ = false;
};
