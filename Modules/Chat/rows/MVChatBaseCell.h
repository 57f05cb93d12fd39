#pragma once

#include "ChatRows/MVChatCellModel.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/ImageView/MVAvatarImageView.h"
#include "Interface/ImageView/MVImageView.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Button.h"
#include "ui/Geometry.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class MVChatBaseCell;
class MVChatContentView;

// What a long press offers; each item reports to the row's delegate.
enum class MVChatMenuAction { Note, Translate, HideTranslatedText, Copy, Delete, At };

struct MVChatMenuItem {
    std::string title;
    MVChatMenuAction action;
    bool operator==(const MVChatMenuItem&) const = default;
};

// Where a tap on the bubble goes.
enum class MVChatTapAction { None, Content, Voice, Image, Transfer };

// The host of the rows. Every operation passes the row first; the defaults do nothing.
class MVChatBaseCellDelegate {
public:
    virtual ~MVChatBaseCellDelegate() = default;
    virtual void avatarClickedAtCell(MVChatBaseCell&, const std::shared_ptr<MVUserModel>&) {}
    virtual void avatarLongPressAtCell(MVChatBaseCell&, const std::shared_ptr<MVUserModel>&) {}
    virtual void resendClickedAtCell(MVChatBaseCell&, const std::shared_ptr<MVChatMessage>&) {}
    virtual void copyAtCell(MVChatBaseCell&, const std::string&) {}
    virtual void deleteAtCell(MVChatBaseCell&, const std::shared_ptr<MVChatMessage>&) {}
    virtual void atUserAtCell(MVChatBaseCell&, const std::shared_ptr<MVUserModel>&) {}
    virtual void translateAtCell(MVChatBaseCell&, const std::shared_ptr<MVChatMessage>&) {}
    virtual void hideTranslatedTextAtCell(MVChatBaseCell&, const std::shared_ptr<MVChatMessage>&) {}
    virtual void appendNoteAtCell(MVChatBaseCell&, const std::shared_ptr<MVChatMessage>&) {}
    virtual void imageClickedAtCell(MVChatBaseCell&, const std::shared_ptr<MVChatMessage>&) {}
    virtual void voiceClickedAtCell(MVChatBaseCell&, const std::shared_ptr<MVChatMessage>&) {}
    virtual void contentClickedAtCell(MVChatBaseCell&, const std::shared_ptr<MVChatMessage>&) {}
    virtual void transferClickedAtCell(MVChatBaseCell&, const std::shared_ptr<MVChatMessage>&) {}
};

// One message as a bubble beside its sender. The row does everything around the bubble (avatar, name line,
// flags, outline and clipping shape, send state, unread dot, the line under the bubble, menu and taps); the
// bubble shows the message. Rows are made by the factories of the two sides, which wire their actions.
class MVChatBaseCell : public QBTableViewCell {
public:
    static constexpr double kNameLineHeight = 16;
    static constexpr double kNameLineGap = 6;
    static constexpr double kBottomTitleHeight = 31;
    static constexpr double kRowGap = 13;
    // Room above the avatar and the name line; the rest of the row gap lies below the bubble.
    static constexpr double kTopGap = 5;
    static constexpr double kSideGap = 10;
    static constexpr double kNameFontSize = 12;

    // --- the look that follows from the model alone, so that every fill and every height agree ---
    static double maxContentViewWidthWithCellType(int64_t cellType);
    static ui::Size chatContentViewSizeWithCellModel(const MVChatCellModel& model);
    static double cellHeightWithCellModel(const MVChatCellModel& model);

    static bool showsNameLine(const MVChatCellModel& model);
    // The flag beside the name: the teacher flag for teachers, the VIP flag for VIP messages, else none.
    static std::optional<std::string> statusFlagImageName(const MVChatCellModel& model, bool isChinese);
    static std::string ownerFlagImageName(bool isChinese);

    struct SendStateLook {
        bool spinner = false;
        bool resend = false;
    };
    // Nothing for a state the row does not know: the views stay as they were.
    static std::optional<SendStateLook> sendStateLook(const MVChatMessage& message);

    struct Stroke {
        std::string maskImage;
        // Empty on the call screen: no outline there.
        std::string outlineImage;
    };
    static Stroke strokeWithCellType(bool isRightCell, int64_t cellType, bool userGrayInRight);

    // The menu items; atNickname is the group sender's nickname, asked only for others' group messages.
    static std::vector<MVChatMenuItem> menuItemsWithMessage(const MVChatMessage& message, bool isStudent,
                                                            const std::optional<std::string>& atNickname);
    static bool menuOffersAt(const MVChatMessage& message);
    static MVChatTapAction tapActionWithMessageType(int64_t messageType);
    // The menu actions a row answers.
    static const std::vector<std::string>& menuActionNames();

    // --- the row ---
    explicit MVChatBaseCell(bool isRightCell);
    ~MVChatBaseCell() override;

    bool isRightCell() const { return isRightCell_; }
    void setCellWithCellModel(const std::shared_ptr<MVChatCellModel>& cellModel,
                              const std::shared_ptr<MVChatBaseCellDelegate>& delegate);
    void buildStrokeWithCellType(int64_t cellType, bool userGrayInRight);
    void showMenu();
    bool canPerformAction(std::string_view action) const;
    void chatContentViewClicked();

    void onNote();
    void onTranslate();
    void onHideTranslatedText();
    void onCopy();
    void onDelete();
    void onAt();
    void onResend();

    void layoutSubviews() override;

    std::shared_ptr<MVChatBaseCellDelegate> delegate() const { return delegate_.lock(); }
    const std::shared_ptr<MVChatCellModel>& cellModel() const { return cellModel_; }
    const std::shared_ptr<MVChatContentView>& chatContentView() const { return chatContentView_; }
    const std::shared_ptr<MVAvatarImageView>& avatarImageView() const { return avatarImageView_; }
    const std::shared_ptr<MVImageView>& specialImageView() const { return specialImageView_; }
    const std::shared_ptr<ui::ImageView>& specialMaskImageView() const { return specialMaskImageView_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::ImageView>& ownerFlagImageView() const { return ownerFlagImageView_; }
    const std::shared_ptr<ui::ImageView>& vipFlagImageView() const { return vipFlagImageView_; }
    const std::shared_ptr<ui::View>& containerView() const { return containerView_; }
    const std::shared_ptr<ui::ImageView>& chatContentStrokeImageView() const { return chatContentStrokeImageView_; }
    const std::shared_ptr<ui::Button>& bnChatContentMark() const { return bnChatContentMark_; }
    const std::shared_ptr<ui::Label>& bottomTitleLabel() const { return bottomTitleLabel_; }
    const std::shared_ptr<ui::ImageView>& bottomTitleBackgroundImageView() const {
        return bottomTitleBackgroundImageView_;
    }
    const std::shared_ptr<ui::Button>& bnResend() const { return bnResend_; }
    const std::shared_ptr<ui::ActivityIndicatorView>& activityIndicatorView() const { return activityIndicatorView_; }
    const std::shared_ptr<ui::ImageView>& unReadTipImageView() const { return unReadTipImageView_; }

    // The layout's constraint constants, set by each fill.
    double avatarImageViewWidthCt = 35;
    double avatarImageViewAndChatContentViewGapCt = 5;
    double nameLabelHeightCt = 0;
    double nameLabelBottomGapCt = 0;
    double ownerFlagLeftCt = 0;
    double ownerFlagWidthCt = 0;
    double chatContentViewWidthCt = 0;
    double chatContentViewHeightCt = 0;

protected:
    // Wires the actions once the row is owned (they hold it weakly).
    void buildUI();

private:
    template <class Fn> void tellDelegate(Fn fn);

    bool isRightCell_ = false;
    // What the bubble's mask and outline were drawn from and at: a fill with the same shape keeps them.
    struct Shape {
        ui::ImageRef mask;
        ui::ImageRef outline;
        ui::Size size;
        double scale = 0;
        bool operator==(const Shape&) const = default;
    };
    Shape shape_;
    std::weak_ptr<MVChatBaseCellDelegate> delegate_;
    std::shared_ptr<MVChatCellModel> cellModel_;
    std::shared_ptr<MVChatContentView> chatContentView_;
    std::shared_ptr<MVAvatarImageView> avatarImageView_;
    std::shared_ptr<MVImageView> specialImageView_;
    std::shared_ptr<ui::ImageView> specialMaskImageView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::ImageView> ownerFlagImageView_;
    std::shared_ptr<ui::ImageView> vipFlagImageView_;
    std::shared_ptr<ui::View> containerView_;
    std::shared_ptr<ui::ImageView> chatContentStrokeImageView_;
    std::shared_ptr<ui::Button> bnChatContentMark_;
    std::shared_ptr<ui::Label> bottomTitleLabel_;
    std::shared_ptr<ui::ImageView> bottomTitleBackgroundImageView_;
    std::shared_ptr<ui::Button> bnResend_;
    std::shared_ptr<ui::ActivityIndicatorView> activityIndicatorView_;
    std::shared_ptr<ui::ImageView> unReadTipImageView_;
};

// Received messages, on the left.
class MVChatLeftCell : public MVChatBaseCell {
public:
    MVChatLeftCell() : MVChatBaseCell(false) {}
    static std::shared_ptr<MVChatLeftCell> cell();
};

// Sent messages, on the right.
class MVChatRightCell : public MVChatBaseCell {
public:
    MVChatRightCell() : MVChatBaseCell(true) {}
    static std::shared_ptr<MVChatRightCell> cell();
};

// A centred tip: time tips and tip messages.
class MVChatTipCell : public QBTableViewCell {
public:
    static constexpr double kFontSize = 13;
    static constexpr double kSideRoom = 102;
    static double cellHeightWithText(const std::string& text);

    MVChatTipCell();
    static std::shared_ptr<MVChatTipCell> cell();

    const std::string& text() const { return text_; }
    void setText(const std::string& text);
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    void layoutSubviews() override;

private:
    std::string text_;
    std::shared_ptr<ui::Label> titleLabel_;
};
