/*
 * Declares the bubble views of a chat row: a common base built on an image view, and subclasses
 * for text, image, voice, card, check-in, transfer, link and check-in share messages. A static
 * function works out the size from the cell model and a width limit, so a bubble can be measured
 * before any view exists. A view is then filled through the virtual setContentViewWithCellModel
 * and lays out its parts in layoutSubviews. Subclasses hold their parts by shared pointer and
 * expose them through const accessors.
 */
#pragma once

#include "ChatRows/MVChatCellModel.h"

#include "Interface/ImageView/MVAvatarImageView.h"
#include "Interface/ImageView/MVImageView.h"
#include "ui/Geometry.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LinkLabel.h"
#include "ui/MenuController.h"
#include "ui/Text.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The bubbles, one class per kind: each shows its kind and answers its size for a maximum width. A bubble can
// become first responder so that the row's menu shows over it; the row answers which actions it offers.
class MVChatContentView : public ui::ImageView, public ui::EditActions {
public:
    MVChatContentView();
    // Static, so the object's kind doesn't choose it: each subclass declares a function of the
    // same name that hides this one. Code that measures has to name the class that fits the model;
    // a call through MVChatContentView gets the base answer even for a text or voice model.
    static ui::Size contentViewSizeWithCellModel(const MVChatCellModel& model, double maxWidth);
    // Virtual, unlike the size function, so a row holding only a base pointer fills whatever kind
    // it has. The parameter is the general model type, so the signature doesn't stop a model of
    // another kind from arriving here.
    virtual void setContentViewWithCellModel(const MVChatCellModel& model);

    bool canBecomeFirstResponder() const override { return true; }
    bool canPerformAction(std::string_view action) const override;
    // Replaces any earlier block; an empty function clears it. The bubble owns whatever the block
    // captures, so a row that owns the bubble must not capture itself by shared pointer, or
    // neither would be freed.
    void setCanPerformActionBlock(std::function<bool(std::string_view)> block) {
        canPerformActionBlock_ = std::move(block);
    }

protected:
    // Bubble labels and images take no touches: the row's outline over the bubble takes the taps.
    template <class T> std::shared_ptr<T> addPart(std::shared_ptr<T> view) {
        view->setUserInteractionEnabled(false);
        addSubview(view);
        // Comes back with its own type T rather than as a plain view, so a subclass can create,
        // attach and store a part in one expression.
        return view;
    }

private:
    // Empty until a block is set. Calling an empty std::function throws, so it has to be tested
    // before use.
    std::function<bool(std::string_view)> canPerformActionBlock_;
};

// Original and translated text have a label each, so one can be filled or measured without
// touching the other.
class MVChatTextContentView : public MVChatContentView {
public:
    // Measuring and drawing have to agree on the font size: text measured at another size breaks
    // into different lines, and the bubble no longer fits it.
    static constexpr double kFontSize = 15;
    static constexpr double kNoteMarkWidth = 11;

    // Being static, it can't see the gap fields of a view. A change to the spacing used in
    // layoutSubviews has to be matched here, or the parts and the bubble size drift apart.
    static ui::Size contentViewSizeWithCellModel(const MVChatCellModel& model, double maxWidth);
    // Only web addresses the system can show are followed from a text.
    static bool isFollowableLink(const std::string& address);
    // Opens a followable address in the in-app web page; anything else does nothing. True when opened.
    static bool openLink(const std::string& address);

    MVChatTextContentView();
    static std::shared_ptr<MVChatTextContentView> chatContentView();
    void setContentViewWithCellModel(const MVChatCellModel& model) override;
    void layoutSubviews() override;

    // Returns a reference to the member, valid only while the bubble lives. The const covers the
    // pointer, not the label, which a caller can still change.
    const std::shared_ptr<ui::LinkLabel>& originalTextLabel() const { return originalTextLabel_; }
    const std::shared_ptr<ui::LinkLabel>& translatedTextLabel() const { return translatedTextLabel_; }
    const std::shared_ptr<ui::View>& lineView() const { return lineView_; }
    const std::shared_ptr<ui::ImageView>& appendNoteFlagImageView() const { return appendNoteFlagImageView_; }

    // Plain public numbers: assigning one runs no code, so it can't by itself ask for a new
    // layout.
    double originalTextLabelLeftGapCt = 0;
    double translatedTextLabelLeftGapCt = 0;
    double lineViewLeftGapCt = 0;
    double originalTextLabelRightGapCt = 0;
    double translatedTextLabelRightGapCt = 0;
    double lineViewRightGapCt = 0;
    double appendNoteFlagImageViewRightGapCt = 0;

private:
    std::shared_ptr<ui::LinkLabel> originalTextLabel_;
    std::shared_ptr<ui::LinkLabel> translatedTextLabel_;
    std::shared_ptr<ui::View> lineView_;
    std::shared_ptr<ui::ImageView> appendNoteFlagImageView_;
};

class MVChatImageContentView : public MVChatContentView {
public:
    static ui::Size contentViewSizeWithCellModel(const MVChatCellModel& model, double maxWidth);
    // MVChatRowHeightCache fingerprints a picture by its thumbnail width and height. If the row
    // height came to depend on more of the picture, fingerprint would have to include that too.
    static ui::Size icImageSizeWithImageSize(ui::Size thumbSize);

    MVChatImageContentView();
    static std::shared_ptr<MVChatImageContentView> chatContentView();
    void setContentViewWithCellModel(const MVChatCellModel& model) override;
    void layoutSubviews() override;

    const std::shared_ptr<MVImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<ui::ImageView>& noteFlagImageView() const { return noteFlagImageView_; }

private:
    std::shared_ptr<MVImageView> imageView_;
    std::shared_ptr<ui::ImageView> noteFlagImageView_;
};

// Voice states: 0 loading, 1 playing, 2 idle.
enum MVChatVoiceState : int64_t {
    // The values are fixed because states travel as plain int64_t through voiceStateFor and
    // setVoiceState, where the compiler doesn't check them against this enum.
    MVChatVoiceStateLoading = 0,
    MVChatVoiceStatePlaying = 1,
    MVChatVoiceStateIdle = 2,
};

// Holds two full sets of parts, right and left, each with a duration label, an icon and a loading
// image. A fill chooses one set, and durationLabel_, imageView_ and loadingImageView_ then stand
// for it, so later code needn't ask for the side again.
class MVChatVoiceContentView : public MVChatContentView {
public:
    // The height cache hashes nothing specific to voice models, which suits a fixed height. A
    // height that varied with the clip would need its own branch in
    // MVChatRowHeightCache::fingerprint.
    static constexpr double kHeight = 35;
    static constexpr double kMinWidth = 70;

    static ui::Size contentViewSizeWithCellModel(const MVChatCellModel& model, double maxWidth);
    // The state a clip shows for the shared player's address and state.
    static int64_t voiceStateFor(const std::optional<std::string>& clipUrl, const std::optional<std::string>& playerUrl,
                                 int64_t playerState, int64_t currentState);

    MVChatVoiceContentView();
    static std::shared_ptr<MVChatVoiceContentView> chatContentView();
    void setContentViewWithCellModel(const MVChatCellModel& model) override;
    // May be called before the first fill, when the chosen side's views are still null, so their
    // use here has to allow for that.
    void setVoiceState(int64_t voiceState);
    int64_t voiceState() const { return voiceState_; }
    void layoutSubviews() override;

    const std::shared_ptr<ui::Label>& rightDurationLabel() const { return rightDurationLabel_; }
    const std::shared_ptr<ui::ImageView>& rigntImageView() const { return rigntImageView_; }
    const std::shared_ptr<ui::ImageView>& rigntLoadingImageView() const { return rigntLoadingImageView_; }
    const std::shared_ptr<ui::Label>& leftDurationLabel() const { return leftDurationLabel_; }
    const std::shared_ptr<ui::ImageView>& leftImageView() const { return leftImageView_; }
    const std::shared_ptr<ui::ImageView>& leftLoadingImageView() const { return leftLoadingImageView_; }
    // The chosen side's views; none before the first fill.
    const std::shared_ptr<ui::Label>& durationLabel() const { return durationLabel_; }
    const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<ui::ImageView>& loadingImageView() const { return loadingImageView_; }

private:
    std::shared_ptr<ui::Label> rightDurationLabel_;
    std::shared_ptr<ui::ImageView> rigntImageView_;
    std::shared_ptr<ui::ImageView> rigntLoadingImageView_;
    std::shared_ptr<ui::Label> leftDurationLabel_;
    std::shared_ptr<ui::ImageView> leftImageView_;
    std::shared_ptr<ui::ImageView> leftLoadingImageView_;
    // These three share ownership with one side's views above and aren't views of their own. They
    // have to be switched together, or a reused bubble would show its duration on one side and its
    // icon on the other.
    std::shared_ptr<ui::Label> durationLabel_;
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::ImageView> loadingImageView_;
    // Set explicitly, since a zero would read as loading.
    int64_t voiceState_ = MVChatVoiceStateIdle;
};

// For card rows the height cache hashes the title but not the brief. If the brief's text came to
// affect the height, fingerprint would have to hash it as well.
class MVChatCardContentView : public MVChatContentView {
public:
    static ui::Size contentViewSizeWithCellModel(const MVChatCellModel& model, double maxWidth);

    MVChatCardContentView();
    static std::shared_ptr<MVChatCardContentView> chatContentView();
    void setContentViewWithCellModel(const MVChatCellModel& model) override;
    void layoutSubviews() override;

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& briefLabel() const { return briefLabel_; }
    const std::shared_ptr<MVAvatarImageView>& avatarImageView() const { return avatarImageView_; }
    double titleLabelLeftCt = 0;
    double titleLabelRightCt = 0;

private:
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> briefLabel_;
    std::shared_ptr<MVAvatarImageView> avatarImageView_;
};

// The reverse of the card bubble: here the height cache hashes the brief and not the title, so a
// height that followed the title's text would go stale when the title changed.
class MVChatCheckInContentView : public MVChatContentView {
public:
    static ui::Size contentViewSizeWithCellModel(const MVChatCellModel& model, double maxWidth);

    MVChatCheckInContentView();
    static std::shared_ptr<MVChatCheckInContentView> chatContentView();
    void setContentViewWithCellModel(const MVChatCellModel& model) override;
    void layoutSubviews() override;

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& briefLabel() const { return briefLabel_; }
    const std::shared_ptr<ui::ImageView>& avatarImageView() const { return avatarImageView_; }
    double imageViewLeftCt = 0;
    double titleLabelRightCt = 0;

private:
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> briefLabel_;
    // A plain image view, unlike the card bubble's MVAvatarImageView, so code written for that
    // type can't take this one.
    std::shared_ptr<ui::ImageView> avatarImageView_;
};

// The height cache has no branch for transfer models, so texts shown here must not change the row
// height unless fingerprint learns to hash them.
class MVChatTransferContentView : public MVChatContentView {
public:
    static ui::Size contentViewSizeWithCellModel(const MVChatCellModel& model, double maxWidth);

    MVChatTransferContentView();
    static std::shared_ptr<MVChatTransferContentView> chatContentView();
    void setContentViewWithCellModel(const MVChatCellModel& model) override;
    void layoutSubviews() override;

    const std::shared_ptr<MVImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<ui::Label>& commentLabel() const { return commentLabel_; }
    const std::shared_ptr<ui::Label>& amountLabel() const { return amountLabel_; }
    const std::shared_ptr<ui::Label>& footLabel() const { return footLabel_; }
    double imageViewLeftCt = 0;
    double commentLabelRightCt = 0;

private:
    std::shared_ptr<MVImageView> imageView_;
    std::shared_ptr<ui::Label> commentLabel_;
    std::shared_ptr<ui::Label> amountLabel_;
    std::shared_ptr<ui::Label> footLabel_;
};

// The link title is part of the height cache's fingerprint, so a changed title is measured again;
// the picture isn't, and must not affect the height.
class MVChatLinkContentView : public MVChatContentView {
public:
    static constexpr double kMaxTitleHeight = 36;

    static ui::Size contentViewSizeWithCellModel(const MVChatCellModel& model, double maxWidth);

    MVChatLinkContentView();
    static std::shared_ptr<MVChatLinkContentView> chatContentView();
    void setContentViewWithCellModel(const MVChatCellModel& model) override;
    void layoutSubviews() override;

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<MVImageView>& imageView() const { return imageView_; }
    double titleLabelLeftCt = 0;
    double titleLabelRightCt = 0;

private:
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<MVImageView> imageView_;
};

class MVChatCheckInShareContentView : public MVChatContentView {
public:
    static ui::Size contentViewSizeWithCellModel(const MVChatCellModel& model, double maxWidth);

    // Text and digits of two sizes share one label. The 17 point digits need a taller line than
    // the 14 point text, so measuring with kTextFontSize alone would come out short.
    static constexpr double kTextFontSize = 14;
    static constexpr double kNumberFontSize = 17;
    // The text with its first run of digits in the number style.
    static ui::AttributedString countTextWithFormat(const std::string& format, int64_t number);

    MVChatCheckInShareContentView();
    static std::shared_ptr<MVChatCheckInShareContentView> chatContentView();
    void setContentViewWithCellModel(const MVChatCellModel& model) override;
    void layoutSubviews() override;

    const std::shared_ptr<ui::ImageView>& logoImageView() const { return logoImageView_; }
    const std::shared_ptr<MVAvatarImageView>& avatarImageView() const { return avatarImageView_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::Label>& dayLabel() const { return dayLabel_; }
    const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<ui::ImageView>& waveImageView() const { return waveImageView_; }
    double leftCt = 0;
    double rightCt = 0;

private:
    std::shared_ptr<ui::ImageView> logoImageView_;
    std::shared_ptr<MVAvatarImageView> avatarImageView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> dayLabel_;
    std::shared_ptr<ui::Label> timeLabel_;
    std::shared_ptr<ui::ImageView> waveImageView_;
};
