/*
 * Lays a run of avatars between a title and a right-aligned detail text, as many as the free width
 * holds. New users and changes of the detail text both request a layout pass, and layoutSubviews
 * then rebuilds the whole run in layoutAvatars. Avatar and status views move between a list of
 * shown views and a cache, so a pass creates views only when the cache is empty. An avatar's tag
 * is its index in users_, which is how a tap finds its user.
 */
#include "Interface/Rows/MVTitleAvatarDetailTableViewCell.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Navigation/QBViewControllerUtils.h"
#include "Interface/Rows/MVUserPageRoute.h"
#include "platform/SharedFrom.h"
#include "ui/NavigationController.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Compares names from the model's own class upward, so a subclass matches too: a class derived
// from "MVTeacherModel" fails on the first step and matches when the walk reaches its parent.
bool isKindOfClassNamed(const QBModel& model, const std::string& name) {
    for (const QBModelClass* modelClass = &model.objectClass(); modelClass; modelClass = modelClass->superclass())
        if (modelClass->name() == name)
            return true;
    return false;
}

std::vector<ui::ViewRef> buildTitleAvatarDetailTableViewCellLayout(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    auto cell = row<MVTitleAvatarDetailTableViewCell>(48);
    const auto& content = cell->contentView();
    auto title = label(15, kTitleColor);
    auto detail = label(14, kDetailColor);
    detail->setTextAlignment(ui::TextAlignment::Right);
    add(content, title);
    add(content, detail);
    pin(title, A::Left, content, A::Left, kMargin);
    pin(title, A::CenterY, content, A::CenterY);
    // Kept as an outlet because this constant also fixes where the avatars start.
    auto width = fix(title, A::Width, MVTitleAvatarDetailTableViewCell::kDefaultTitleWidth);
    pin(detail, A::Right, content, A::Right, -kMargin);
    pin(detail, A::CenterY, content, A::CenterY);
    context.connectOutlet(*cell, "titleLabel", title);
    context.connectOutlet(*cell, "detailLabel", detail);
    context.connectOutlet(*cell, "titleLabelWidthCt", width);
    return {cell};
}

} // namespace

std::shared_ptr<MVTitleAvatarDetailTableViewCell> MVTitleAvatarDetailTableViewCell::cell() {
    return MVCellLayout::load<MVTitleAvatarDetailTableViewCell>(kClassName, buildTitleAvatarDetailTableViewCellLayout);
}

double MVTitleAvatarDetailTableViewCell::classCellHeight() {
    return MVCellLayout::byIdiom(48, 68);
}

double MVTitleAvatarDetailTableViewCell::avatarSide() {
    return MVCellLayout::byIdiom(27, 36);
}

double MVTitleAvatarDetailTableViewCell::avatarPitch() {
    return MVCellLayout::byIdiom(42, 51);
}

double MVTitleAvatarDetailTableViewCell::statusSide() {
    return MVCellLayout::byIdiom(10, 13);
}

MVTitleAvatarDetailTableViewCell::MVTitleAvatarDetailTableViewCell() {
    bindOutlet("titleLabel", titleLabel_);
    bindOutlet("detailLabel", detailLabel_);
    bindOutlet("titleLabelWidthCt", titleLabelWidthCt_);
}

// The label is shared and may outlive the row, so the registration is taken back here, and only if
// buildUI made it.
MVTitleAvatarDetailTableViewCell::~MVTitleAvatarDetailTableViewCell() {
    if (isObserving_ && detailLabel_)
        detailLabel_->removeObserver(*this, "text");
}

void MVTitleAvatarDetailTableViewCell::awakeFromNib() {
    MVTableViewCell::awakeFromNib();
    buildUI();
}

void MVTitleAvatarDetailTableViewCell::buildUI() {
    setSeparatorsHidden(true);
    avatarImageViews_.clear();
    statusViews_.clear();
    avatarImageViewsCache_.clear();
    statusViewsCache_.clear();
    // The flag keeps a second call from registering the row twice, which would not match the
    // single removal in the destructor.
    if (detailLabel_ && !isObserving_) {
        detailLabel_->addObserver(*this, "text", platform::KeyValueObservingOptionNew);
        isObserving_ = true;
    }
}

// A new detail text changes the room left for avatars. The label is resized first, then a layout
// pass is forced at once so that the avatar count follows the new width.
void MVTitleAvatarDetailTableViewCell::observeValueForKeyPath(const std::string& keyPath, platform::KeyValueObservable*,
                                                              const platform::KeyValueChange&, void*) {
    if (keyPath != "text" || !detailLabel_)
        return;
    detailLabel_->sizeToFit();
    setNeedsLayout();
    layoutIfNeeded();
}

void MVTitleAvatarDetailTableViewCell::setCellWithUsers(const std::vector<std::shared_ptr<QBModel>>& users) {
    if (users.empty())
        return;
    users_ = users;
    // The first user decides for the whole row: a teacher in front gives every avatar a status
    // mark, and a null first user counts as no teacher.
    isTeacher_ = users_.front() && isKindOfClassNamed(*users_.front(), kTeacherClassName);
    setNeedsLayout();
    layoutIfNeeded();
}

// layoutAvatars reads this constant and starts the avatars 30 points after it, so a width of 80
// puts the first one at x = 110.
void MVTitleAvatarDetailTableViewCell::setTitleLabelWidth(double width) {
    if (titleLabelWidthCt_)
        titleLabelWidthCt_->setConstant(width);
}

void MVTitleAvatarDetailTableViewCell::layoutSubviews() {
    MVTableViewCell::layoutSubviews();
    // layoutAvatars lays out the content view and adds subviews, which can lead back here; the
    // flag stops a nested pass from touching the lists while they are being rebuilt.
    if (inAvatarLayout_)
        return;
    inAvatarLayout_ = true;
    layoutAvatars();
    inAvatarLayout_ = false;
}

void MVTitleAvatarDetailTableViewCell::layoutAvatars() {
    // All shown views go back to the cache before any is taken out, so the new run can reuse them.
    // The moved-from pointers left behind are dropped by the clear.
    for (auto& avatar : avatarImageViews_) {
        avatar->removeFromSuperview();
        avatarImageViewsCache_.push_back(std::move(avatar));
    }
    avatarImageViews_.clear();
    for (auto& status : statusViews_) {
        status->removeFromSuperview();
        statusViewsCache_.push_back(std::move(status));
    }
    statusViews_.clear();

    // The detail text's width decides the room, so its constraints are solved first.
    contentView()->layoutIfNeeded();
    const double side = avatarSide();
    const double pitch = avatarPitch();
    const double markSide = statusSide();
    // On the rim at the lower right (the avatar's own dot rounds this up; the row's marks do not).
    const double offset = side / 2 * std::cos(std::numbers::pi / 4);
    // With the default title width the avatars start at 60 + 30 = 90.
    const double x0 = (titleLabelWidthCt_ ? titleLabelWidthCt_->constant() : 0) + 30;
    const double detailWidth = detailLabel_ ? detailLabel_->frame().width() : 0;
    const double room = ui::Screen::main().size().width - kRightRoom - detailWidth - x0;
    // On a 375-point phone screen with a 50-point detail text, room is 375 - 33 - 50 - 90 = 202,
    // and 202 / 42 = 4.8 gives 4 avatars. A negative room must become 0 here, since the cast to
    // size_t below cannot represent a negative number.
    const double fit = room > 0 ? std::trunc(room / pitch) : 0;
    const size_t count = std::min(users_.size(), static_cast<size_t>(fit));
    const double y = (classCellHeight() - side) / 2;
    for (size_t i = 0; i < count; ++i) {
        const auto& user = users_[i];
        auto properties = user ? user->propertyJSONDictionary() : std::nullopt;
        // A cached view may have served another user, so frame, tag and URL are all set again, the
        // URL even when the user is null or has none.
        auto avatar = dequeueAvatarImageView();
        avatar->setFrame({x0 + static_cast<double>(i) * pitch, y, side, side});
        avatar->setTag(static_cast<long>(i));
        avatar->setAvatarUrl(properties ? stringValueForKey(*properties, "avatarThumbUrl") : std::nullopt);
        contentView()->addSubview(avatar);
        avatarImageViews_.push_back(avatar);
        if (!isTeacher_)
            continue;
        auto status = dequeueStatusView();
        status->setStatus(properties ? integerValueForKey(*properties, "status") : 0);
        status->setBounds({0, 0, markSide, markSide});
        auto center = avatar->center();
        // On a phone the first avatar is centred at (103.5, 24) and the offset is about 9.5, which
        // puts the mark's centre near (113, 33.5).
        status->setCenter({center.x + offset, center.y + offset});
        contentView()->addSubview(status);
        statusViews_.push_back(status);
    }
}

MVAvatarImageViewRef MVTitleAvatarDetailTableViewCell::dequeueAvatarImageView() {
    if (!avatarImageViewsCache_.empty()) {
        auto avatar = std::move(avatarImageViewsCache_.back());
        avatarImageViewsCache_.pop_back();
        return avatar;
    }
    // Only a new view needs the tap set up here; cached ones were already brought in line by
    // setEnableAvatarClick.
    auto avatar = ui::View::create<MVAvatarImageView>();
    if (enableAvatarClick_)
        applyAvatarClick(avatar);
    return avatar;
}

MVOnlineStatusViewRef MVTitleAvatarDetailTableViewCell::dequeueStatusView() {
    if (!statusViewsCache_.empty()) {
        auto status = std::move(statusViewsCache_.back());
        statusViewsCache_.pop_back();
        return status;
    }
    return ui::View::create<MVOnlineStatusView>();
}

// The cached avatars are updated along with the shown ones, because dequeueAvatarImageView hands
// them out again without looking at the flag.
void MVTitleAvatarDetailTableViewCell::setEnableAvatarClick(bool enable) {
    enableAvatarClick_ = enable;
    for (const auto& avatar : avatarImageViews_)
        applyAvatarClick(avatar);
    for (const auto& avatar : avatarImageViewsCache_)
        applyAvatarClick(avatar);
}

// tappable_ remembers which views have the target, so switching the flag off and on does not add
// it again and a tap runs the action once. Switching off leaves the target in place and just stops
// touches.
void MVTitleAvatarDetailTableViewCell::applyAvatarClick(const MVAvatarImageViewRef& avatar) {
    if (!tappable_.contains(avatar.get())) {
        auto self = sharedFrom(this);
        avatar->addTarget(self, &MVTitleAvatarDetailTableViewCell::avatarImageViewClicked);
        tappable_.insert(avatar.get());
    }
    avatar->setUserInteractionEnabled(enableAvatarClick_);
}

void MVTitleAvatarDetailTableViewCell::avatarImageViewClicked(ui::GestureRecognizer& recognizer) {
    auto* view = recognizer.view();
    // The tag is checked against the current users_ before it is used as an index.
    if (!view || view->tag() < 0 || static_cast<size_t>(view->tag()) >= users_.size())
        return;
    auto page = MVUserPageRoute::userDetailControllerWithUser(users_[static_cast<size_t>(view->tag())]);
    auto current = QBViewControllerUtils::currentViewController();
    auto navigation = current ? current->navigationController() : nullptr;
    if (page && navigation)
        navigation->pushViewController(page, true);
}
