/*
 * Shows a group's members as a fixed grid of avatars inside one table row. The row's owner fills
 * users and createId, then calls setCellWithIndexPath, which builds the collection view on its
 * first run and reloads it. The collection view then comes back to the strip for the count and the
 * cells, and reports taps to it. The row height is computed statically, apart from the layout, so
 * both must use the same cell size, spacing and member cap.
 */
#include "ChatGroupUI/MVChatGroupUserTableViewCell.h"

#include "ChatGroupUI/MVChatGroupStyle.h"

#include "RoutingUI/MVPageJumpHelper.h"

#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui/Font.h"
#include "ui/Screen.h"

#include <algorithm>

namespace {

constexpr double kStripNameHeight = 18;
constexpr double kStripBadgeHeight = 14;

bool isPadStrip() {
    return ui::Screen::main().idiom() == ui::UserInterfaceIdiom::Pad;
}

} // namespace

// ---- one member

MVChatGroupUserCell::MVChatGroupUserCell() {
    avatarImageView_ = ui::View::create<MVAvatarImageView>();
    contentView()->addSubview(avatarImageView_);
    nameLabel_ = ui::View::create<ui::Label>();
    nameLabel_->setFont(ui::Font::systemFontOfSize(12));
    nameLabel_->setTextColor(MVChatGroupStyle::kGroupSign);
    nameLabel_->setTextAlignment(ui::TextAlignment::Center);
    nameLabel_->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    contentView()->addSubview(nameLabel_);
    bnGroupOwner_ = ui::View::create<ui::Button>();
    bnGroupOwner_->setTitle(platform::localized("群主"), ui::ControlStateNormal);
    bnGroupOwner_->titleLabel()->setFont(ui::Font::systemFontOfSize(9));
    bnGroupOwner_->setTitleColor(MVChatGroupStyle::kJoinWhite, ui::ControlStateNormal);
    bnGroupOwner_->setBackgroundImage(ui::Image::withColor(MVChatGroupStyle::kJoinGreen), ui::ControlStateNormal);
    bnGroupOwner_->layer().setCornerRadius(3);
    bnGroupOwner_->setClipsToBounds(true);
    // Touches pass through the badge, so a tap on it still counts as a tap on the member.
    bnGroupOwner_->setUserInteractionEnabled(false);
    bnGroupOwner_->setHidden(true);
    contentView()->addSubview(bnGroupOwner_);
}

long MVChatGroupUserCell::itemsPerLine() {
    return isPadStrip() ? 8 : 5;
}

long MVChatGroupUserCell::maximumItems() {
    return isPadStrip() ? 24 : 15;
}

// The gaps are those between the cells plus one at each edge: 4 + 2 = 6 for five cells, 7 + 2 = 9
// for eight. A phone 375 wide gives (375 - 90) / 5 = 57 and a height of 84. Change the gap count
// together with itemsPerLine, or a line may no longer hold its cells.
ui::Size MVChatGroupUserCell::cellSize() {
    const double gaps = isPadStrip() ? 9 : 6;
    const double width = (ui::Screen::main().size().width - cellSpacing() * gaps) / static_cast<double>(itemsPerLine());
    return {width, width * 84 / 57};
}

// Cells are reused, so all three views are set on every call; a null user clears what the previous
// member left.
void MVChatGroupUserCell::setCellWithUser(const std::shared_ptr<MVUserModel>& user, bool isGroupOwner) {
    avatarImageView_->setAvatarUrl(user ? user->avatarThumbUrl : std::nullopt);
    nameLabel_->setText(user ? user->nickname() : std::string());
    bnGroupOwner_->setHidden(!isGroupOwner);
}

void MVChatGroupUserCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    const ui::Size size = contentView()->bounds().size;
    const double side = size.width;
    avatarImageView_->setFrame({0, 0, side, side});
    nameLabel_->setFrame({0, side + 4, size.width, kStripNameHeight});
    // The badge straddles the avatar's lower edge: with a side of 57 it runs from 50 to 64.
    bnGroupOwner_->setFrame({(size.width - 30) / 2, side - kStripBadgeHeight / 2, 30, kStripBadgeHeight});
}

// ---- the strip

MVChatGroupUserTableViewCell::MVChatGroupUserTableViewCell() {
    setEnableHighlighted(false);
}

// The collection view is handed out as a shared pointer and can outlive the strip, so it must not
// keep calling back into it.
MVChatGroupUserTableViewCell::~MVChatGroupUserTableViewCell() {
    if (collectionView_) {
        collectionView_->setDataSource(nullptr);
        collectionView_->setDelegate(nullptr);
    }
}

// Lines are rounded up, and there is one more spacing than lines because the layout also insets
// the top and the bottom. Seven members on a phone 375 wide give (7 + 4) / 5 = 2 lines and 2 * 20
// + 20 + 2 * 84 = 228. An empty list still gives 20.
double MVChatGroupUserTableViewCell::cellHeightWithUsers(const std::vector<std::shared_ptr<MVUserModel>>& users) {
    const long perLine = MVChatGroupUserCell::itemsPerLine();
    const long count = std::min(static_cast<long>(users.size()), MVChatGroupUserCell::maximumItems());
    const long lines = (count + perLine - 1) / perLine;
    return static_cast<double>(lines) * kLineSpacing + kLineSpacing +
           static_cast<double>(lines) * MVChatGroupUserCell::cellSize().height;
}

void MVChatGroupUserTableViewCell::buildCollectionView() {
    auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
    layout->setItemSize(MVChatGroupUserCell::cellSize());
    const double spacing = MVChatGroupUserCell::cellSpacing();
    layout->setSectionInset({kLineSpacing, spacing, kLineSpacing, spacing});
    layout->setMinimumLineSpacing(kLineSpacing);
    layout->setMinimumInteritemSpacing(spacing);
    collectionView_ = ui::View::create<MVChatGroupUserCollectionView>(contentView()->bounds(), layout);
    collectionView_->registerClassForCellWithReuseIdentifier<MVChatGroupUserCell>(MVChatGroupUserCell::kClassName);
    collectionView_->setBackgroundColor(ui::Color::whiteColor());
    collectionView_->setScrollEnabled(false);
    // The strip must already be owned by a shared pointer here, which is why this runs on first
    // use and not in the constructor.
    auto self = std::static_pointer_cast<MVChatGroupUserTableViewCell>(sharedFrom(this));
    collectionView_->setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(self));
    collectionView_->setDelegate(std::static_pointer_cast<ui::CollectionViewDelegate>(
        std::static_pointer_cast<ui::CollectionViewDelegateFlowLayout>(self)));
    contentView()->addSubview(collectionView_);
}

void MVChatGroupUserTableViewCell::setCellWithIndexPath(ui::IndexPath) {
    MV_CHECK_MAIN_LOOP();
    if (!collectionView_)
        buildCollectionView();
    collectionView_->setFrame(contentView()->bounds());
    collectionView_->reloadData();
}

void MVChatGroupUserTableViewCell::layoutSubviews() {
    MVTableViewCell::layoutSubviews();
    if (collectionView_)
        collectionView_->setFrame(contentView()->bounds());
}

long MVChatGroupUserTableViewCell::numberOfItemsInSection(ui::CollectionView&, long) {
    return std::min(static_cast<long>(users.size()), MVChatGroupUserCell::maximumItems());
}

std::shared_ptr<ui::CollectionViewCell>
MVChatGroupUserTableViewCell::cellForItemAtIndexPath(ui::CollectionView& collectionView, ui::IndexPath indexPath) {
    auto cell = collectionView.dequeueReusableCellWithReuseIdentifier(MVChatGroupUserCell::kClassName, indexPath);
    auto member = std::dynamic_pointer_cast<MVChatGroupUserCell>(cell);
    // A negative index turns into a huge one here, so the single upper bound check below covers
    // both ends.
    const auto item = static_cast<size_t>(indexPath.item());
    // A createId of 0 means no known creator, so a member whose mid is also 0 gets no badge.
    if (member && item < users.size())
        member->setCellWithUser(users[item], users[item] && createId > 0 && users[item]->mid == createId);
    return cell;
}

void MVChatGroupUserTableViewCell::didSelectItemAtIndexPath(ui::CollectionView&, ui::IndexPath indexPath) {
    const auto item = static_cast<size_t>(indexPath.item());
    if (item < users.size() && users[item])
        MVPageJumpHelper::pushDetailWithUser(users[item]);
}
