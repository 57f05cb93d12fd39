#pragma once

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/ImageView/MVAvatarImageView.h"

#include "ui/ImageView.h"
#include "ui/Label.h"

#include <memory>
#include <optional>
#include <string>

// One person of a live's people list: avatar, name and the anchor's or an assistant's mark. Made with cell().
class MVLiveBuyerOrInLiveUserCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVLiveBuyerOrInLiveUserCell";

    static std::shared_ptr<MVLiveBuyerOrInLiveUserCell> cell();
    static double cellHeight() { return 65; }

    MVLiveBuyerOrInLiveUserCell();
    void awakeFromNib() override;

    // The anchor's mark wins when both flags are set; neither hides the mark.
    void setCellWithAvatarUrl(const std::optional<std::string>& avatarUrl, const std::string& name, bool showAnchorFlag,
                              bool showAssistantFlag);

    const std::shared_ptr<MVAvatarImageView>& avatarImageView() const { return avatarImageView_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::ImageView>& flagImageView() const { return flagImageView_; }

private:
    std::shared_ptr<MVAvatarImageView> avatarImageView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::ImageView> flagImageView_;
};
