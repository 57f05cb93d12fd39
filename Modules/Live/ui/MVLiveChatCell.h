#pragma once

#include "Chat/MVChatMessage.h"
#include "LiveUI/MVLiveStyle.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/ImageView/MVImageView.h"

#include "platform/Responds.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/MenuController.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class MVLiveChatCell;

// The live chat panel's side of a row. The menu operations are called only when answered.
class MVLiveChatCellDelegate : public platform::Responder {
public:
    static constexpr std::string_view kCopySelector = "copyAtCell:text:";
    static constexpr std::string_view kTranslateSelector = "translateAtCell:message:";
    static constexpr std::string_view kHideTranslatedTextSelector = "hideTranslatedTextAtCell:message:";
    static constexpr std::string_view kAppendNoteSelector = "appendNoteAtCell:message:";

    virtual void nameClickedAtCell(MVLiveChatCell& cell, const std::shared_ptr<MVChatMessage>& message) = 0;
    virtual void resendClickedAtCell(MVLiveChatCell& cell, const std::shared_ptr<MVChatMessage>& message) = 0;
    virtual void imageClickedAtCell(MVLiveChatCell& cell, const std::shared_ptr<MVChatMessage>& message) = 0;
    virtual void copyAtCell(MVLiveChatCell& cell, const std::string& text) = 0;
    virtual void translateAtCell(MVLiveChatCell& cell, const std::shared_ptr<MVChatMessage>& message) = 0;
    virtual void hideTranslatedTextAtCell(MVLiveChatCell& cell, const std::shared_ptr<MVChatMessage>& message) = 0;
    virtual void appendNoteAtCell(MVLiveChatCell& cell, const std::shared_ptr<MVChatMessage>& message) = 0;
};

enum class MVLiveChatMenuAction { Note, Translate, HideTranslatedText, Copy };

// One line of a live room's chat over the video: the sender's name with the anchor's or an assistant's mark,
// then a text block (text, translation, translating caption, note mark, resend) or a thumbnail block. Filling
// and measuring are one code path, so the shared measuring cell gives the height the row has on screen.
class MVLiveChatCell : public MVTableViewCell, public ui::EditActions {
public:
    static constexpr const char* kClassName = "MVLiveChatCell";
    static constexpr const char* kTranslatingText = "翻译中...";
    static constexpr double kThumbnailHeight = 70;
    static constexpr double kThumbnailMinWidth = 42;
    static constexpr double kThumbnailMaxWidth = 115;
    // Landscape rows are this much narrower than the screen (the room keeps the right side for itself).
    static constexpr double kLandscapeInset = 100;
    static constexpr ui::Color kThumbnailBackground = MVLiveStyle::kChatThumbnail;

    // Made from the layout registered under kClassName.
    static std::shared_ptr<MVLiveChatCell> cell();
    // The one off-screen cell the chat core measures with.
    static std::shared_ptr<MVLiveChatCell> measuringCell();
    // Fills the measuring cell with the message and answers its height.
    static double heightWithMessage(const MVChatMessage& message);
    // The width rows have on screen now: the screen's, less the landscape inset unless in portrait.
    static double rowWidth();

    // Height 70; width from the aspect, within 42...115. A picture without any size is shown square.
    static ui::Size imageViewSizeWithImageSize(ui::Size size);
    // What a long press offers, in order, for the message in the edition.
    static std::vector<MVLiveChatMenuAction> menuActionsWithMessage(const MVChatMessage& message, bool isStudent);
    static std::string menuTitle(MVLiveChatMenuAction action);

    MVLiveChatCell();
    ~MVLiveChatCell() override;
    void awakeFromNib() override;

    void setCellWithMessage(const std::shared_ptr<MVChatMessage>& message);
    const std::shared_ptr<MVChatMessage>& message() const { return message_; }
    // Measured at the row width of the current orientation; read back from cellHeight().
    void heightToFit();
    // Measured at the given row width.
    void heightToFitWithRowWidth(double width);

    std::shared_ptr<MVLiveChatCellDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<MVLiveChatCellDelegate>& delegate) { delegate_ = delegate; }

    // ---- taps and the menu
    void onName();
    void onImage();
    void onResend();
    void onCopy();
    void onTranslate();
    void onHideTranslatedText();
    void onNote();
    void showMenu();

    bool canBecomeFirstResponder() const override { return true; }
    bool canPerformAction(std::string_view action) const override;

    void layoutSubviews() override;

    // ---- outlets
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::ImageView>& flagImageView() const { return flagImageView_; }
    const std::shared_ptr<ui::LayoutConstraint>& flagImageViewLeftCt() const { return flagImageViewLeftCt_; }
    const std::shared_ptr<ui::LayoutConstraint>& flagImageViewWidthCt() const { return flagImageViewWidthCt_; }
    const std::shared_ptr<ui::Label>& contentTextOriginalLabel() const { return contentTextOriginalLabel_; }
    const std::shared_ptr<ui::Label>& contentTextTranslatedLabel() const { return contentTextTranslatedLabel_; }
    const std::shared_ptr<ui::View>& contentTextLineView() const { return contentTextLineView_; }
    const std::shared_ptr<ui::View>& contentTextTranslatedFlagView() const { return contentTextTranslatedFlagView_; }
    const std::shared_ptr<ui::Button>& contentTextTranslatedButton() const { return contentTextTranslatedButton_; }
    const std::shared_ptr<ui::ImageView>& contentTextNoteAppendFlagView() const {
        return contentTextNoteAppendFlagView_;
    }
    const std::shared_ptr<ui::Button>& contentTextResendButton() const { return contentTextResendButton_; }
    const std::shared_ptr<ui::LayoutConstraint>& contentTextViewTopCt() const { return contentTextViewTopCt_; }
    const std::shared_ptr<ui::LayoutConstraint>& contentTextViewBottomCt() const { return contentTextViewBottomCt_; }
    const std::shared_ptr<ui::LayoutConstraint>& contentTextLineViewHeightCt() const {
        return contentTextLineViewHeightCt_;
    }
    const std::shared_ptr<ui::LayoutConstraint>& contentTextTranslatedFlagViewHeightCt() const {
        return contentTextTranslatedFlagViewHeightCt_;
    }
    const std::shared_ptr<ui::LayoutConstraint>& contentTextNoteAppendFlagViewLeftCt() const {
        return contentTextNoteAppendFlagViewLeftCt_;
    }
    const std::shared_ptr<ui::LayoutConstraint>& contentTextNoteAppendFlagViewWidthCt() const {
        return contentTextNoteAppendFlagViewWidthCt_;
    }
    const std::shared_ptr<ui::LayoutConstraint>& contentTextResendButtonLeftCt() const {
        return contentTextResendButtonLeftCt_;
    }
    const std::shared_ptr<ui::LayoutConstraint>& contentTextResendButtonWidthCt() const {
        return contentTextResendButtonWidthCt_;
    }
    const std::shared_ptr<MVImageView>& contentImageImageView() const { return contentImageImageView_; }
    const std::shared_ptr<ui::ImageView>& contentImageNoteAppendFlagView() const {
        return contentImageNoteAppendFlagView_;
    }
    const std::shared_ptr<ui::Button>& contentImageResendButton() const { return contentImageResendButton_; }
    const std::shared_ptr<ui::LayoutConstraint>& contentImageImageViewTopCt() const {
        return contentImageImageViewTopCt_;
    }
    const std::shared_ptr<ui::LayoutConstraint>& contentImageImageViewBottomCt() const {
        return contentImageImageViewBottomCt_;
    }
    const std::shared_ptr<ui::LayoutConstraint>& contentImageImageViewWidthCt() const {
        return contentImageImageViewWidthCt_;
    }
    const std::shared_ptr<ui::LayoutConstraint>& contentImageImageViewHeightCt() const {
        return contentImageImageViewHeightCt_;
    }

private:
    void buildUI();
    void prepareForShow();
    void setTextIfCan();
    void setImageIfCan();
    // The wrapping widths of the texts and the name's room, for a row of the width.
    void applyRowWidth(double width);
    void tellDelegate(std::string_view selector, const std::function<void(MVLiveChatCellDelegate&)>& call);

    std::shared_ptr<MVChatMessage> message_;
    std::weak_ptr<MVLiveChatCellDelegate> delegate_;
    double appliedRowWidth_ = -1;
    bool built_ = false;

    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::ImageView> flagImageView_;
    std::shared_ptr<ui::LayoutConstraint> nameLabelWidthCt_;
    std::shared_ptr<ui::LayoutConstraint> flagImageViewLeftCt_;
    std::shared_ptr<ui::LayoutConstraint> flagImageViewWidthCt_;
    std::shared_ptr<ui::Label> contentTextOriginalLabel_;
    std::shared_ptr<ui::Label> contentTextTranslatedLabel_;
    std::shared_ptr<ui::View> contentTextLineView_;
    std::shared_ptr<ui::View> contentTextTranslatedFlagView_;
    std::shared_ptr<ui::Button> contentTextTranslatedButton_;
    std::shared_ptr<ui::ImageView> contentTextNoteAppendFlagView_;
    std::shared_ptr<ui::Button> contentTextResendButton_;
    std::shared_ptr<ui::LayoutConstraint> contentTextViewTopCt_;
    std::shared_ptr<ui::LayoutConstraint> contentTextViewBottomCt_;
    std::shared_ptr<ui::LayoutConstraint> contentTextLineViewHeightCt_;
    std::shared_ptr<ui::LayoutConstraint> contentTextTranslatedFlagViewHeightCt_;
    std::shared_ptr<ui::LayoutConstraint> contentTextNoteAppendFlagViewLeftCt_;
    std::shared_ptr<ui::LayoutConstraint> contentTextNoteAppendFlagViewWidthCt_;
    std::shared_ptr<ui::LayoutConstraint> contentTextResendButtonLeftCt_;
    std::shared_ptr<ui::LayoutConstraint> contentTextResendButtonWidthCt_;
    std::shared_ptr<MVImageView> contentImageImageView_;
    std::shared_ptr<ui::ImageView> contentImageNoteAppendFlagView_;
    std::shared_ptr<ui::Button> contentImageResendButton_;
    std::shared_ptr<ui::LayoutConstraint> contentImageImageViewTopCt_;
    std::shared_ptr<ui::LayoutConstraint> contentImageImageViewBottomCt_;
    std::shared_ptr<ui::LayoutConstraint> contentImageImageViewWidthCt_;
    std::shared_ptr<ui::LayoutConstraint> contentImageImageViewHeightCt_;
};
