#pragma once

#include "People/MVUserModel.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/ImageView/MVAvatarImageView.h"
#include "ui/Button.h"
#include "ui/CollectionView.h"
#include "ui/CollectionViewCell.h"
#include "ui/Label.h"

#include <cstdint>
#include <memory>
#include <vector>

// One member in the strip: avatar, nickname, and the "群主" badge under the creator's.
class MVChatGroupUserCell : public ui::CollectionViewCell {
public:
    static constexpr const char* kClassName = "MVChatGroupUserCell";

    MVChatGroupUserCell();

    // Five a line on a phone, eight on a pad; the width shares the screen with the gaps, the height keeps 57:84.
    static ui::Size cellSize();
    static double cellSpacing() { return 15; }
    static long itemsPerLine();
    static long maximumItems();

    void setCellWithUser(const std::shared_ptr<MVUserModel>& user, bool isGroupOwner);
    void layoutSubviews() override;

    const std::shared_ptr<MVAvatarImageView>& avatarImageView() const { return avatarImageView_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::Button>& bnGroupOwner() const { return bnGroupOwner_; }

private:
    std::shared_ptr<MVAvatarImageView> avatarImageView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Button> bnGroupOwner_;
};

class MVChatGroupUserCollectionView : public ui::CollectionView {
public:
    using ui::CollectionView::CollectionView;
};

// The members' avatar strip of the information page: at most 15 members on a phone, 24 on a pad; a tap opens the
// member's page.
class MVChatGroupUserTableViewCell : public MVTableViewCell,
                                     public ui::CollectionViewDataSource,
                                     public ui::CollectionViewDelegateFlowLayout {
public:
    static constexpr double kLineSpacing = 20;

    MVChatGroupUserTableViewCell();
    ~MVChatGroupUserTableViewCell() override;

    static double cellHeightWithUsers(const std::vector<std::shared_ptr<MVUserModel>>& users);

    std::vector<std::shared_ptr<MVUserModel>> users;
    int64_t createId = 0;

    void setCellWithIndexPath(ui::IndexPath indexPath);
    void layoutSubviews() override;
    const std::shared_ptr<MVChatGroupUserCollectionView>& chatGroupUserCollectionView() const {
        return collectionView_;
    }

    long numberOfItemsInSection(ui::CollectionView& collectionView, long section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                   ui::IndexPath indexPath) override;
    void didSelectItemAtIndexPath(ui::CollectionView& collectionView, ui::IndexPath indexPath) override;

private:
    void buildCollectionView();
    std::shared_ptr<MVChatGroupUserCollectionView> collectionView_;
};
