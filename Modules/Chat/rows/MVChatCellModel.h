/*
 * Holds the display data for one chat row, with a subclass for each kind of message. A kind tests
 * a message with initWithMessage, then setWithMessage takes the message, its sender and the row's
 * style flags. The bubble views downcast to the kind they expect, then read its public fields to
 * measure and draw. The base keeps the shared row data private behind read-only accessors, while
 * the fields specific to a kind are public and can change after setup, for example when a
 * translation is switched on.
 */
#pragma once

#include "Chat/MVChatMessage.h"
#include "People/MVUserModel.h"

#include "ui/Color.h"
#include "ui/Geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// Forward declarations are enough because the models hold these through shared_ptr. Code that
// reads their fields has to include the full definitions itself.
class MVCheckInShareModel;
class MVImageModel;
class MVVoiceModel;

// The row style, fixed by the host table.
enum MVChatCellType : int64_t {
    MVChatCellTypeChat = 0,
    MVChatCellTypeCall = 1,
};

// The bubble classes, in the order rows are registered for them.
enum class MVChatContentViewClass {
    Text,
    Image,
    Voice,
    Card,
    CheckIn,
    Transfer,
    Link,
    CheckInShare,
};

// What stands between a message and its row. Sizes are never stored: they follow the current state.
class MVChatCellModel {
public:
    virtual ~MVChatCellModel() = default;

    // MVChatWhiteCellModel doesn't override this, so a card kind that forgot to would report the
    // base name.
    virtual const char* className() const { return "MVChatCellModel"; }
    // Whether the message is of this kind; the base takes every message.
    virtual bool initWithMessage(const MVChatMessage& message);
    // The fields behind the accessors are private, so an override can't fill them itself and
    // depends on calling this version.
    virtual void setWithMessage(const std::shared_ptr<MVChatMessage>& message,
                                const std::shared_ptr<MVUserModel>& sender, int64_t cellType, bool showName,
                                bool isOwner);

    // Null until a message is set. The bubble views check for that and treat a row without a
    // message as received and without a note mark.
    const std::shared_ptr<MVChatMessage>& message() const { return message_; }
    const std::shared_ptr<MVUserModel>& sender() const { return sender_; }
    int64_t cellType() const { return cellType_; }
    bool showName() const { return showName_; }
    bool isOwner() const { return isOwner_; }

    ui::Color contentViewColor;
    std::optional<std::string> bottomTitle;

private:
    std::shared_ptr<MVChatMessage> message_;
    std::shared_ptr<MVUserModel> sender_;
    // Kept as a plain int64_t; the unscoped enum above has the same underlying type and converts
    // without a cast.
    int64_t cellType_ = MVChatCellTypeChat;
    bool showName_ = false;
    bool isOwner_ = false;
};

class MVChatTipCellModel : public MVChatCellModel {
public:
    const char* className() const override { return "MVChatTipCellModel"; }
    bool initWithMessage(const MVChatMessage& message) override;
    void setWithMessage(const std::shared_ptr<MVChatMessage>& message, const std::shared_ptr<MVUserModel>& sender,
                        int64_t cellType, bool showName, bool isOwner) override;

    std::string tipText;
};

class MVChatTextCellModel : public MVChatCellModel {
public:
    static constexpr const char* kTranslatingText = "翻译中...";

    const char* className() const override { return "MVChatTextCellModel"; }
    bool initWithMessage(const MVChatMessage& message) override;
    // The fallback for a message no other kind takes: it shows the message's unsup text.
    bool initUnSupportTextWithMessage(const MVChatMessage& message);
    void setWithMessage(const std::shared_ptr<MVChatMessage>& message, const std::shared_ptr<MVUserModel>& sender,
                        int64_t cellType, bool showName, bool isOwner) override;

    std::string originalText;
    // Without a value the translation is measured and drawn as an empty string.
    std::optional<std::string> translatedText;
    // This flag alone decides whether the translation counts in the bubble's size and is visible.
    // Switching it changes the height, so the row must be measured again as well as redrawn.
    bool isShowTranslatedText = false;
    bool isTranslating = false;
    ui::Color textColor;

private:
    bool isUnsupported_ = false;
};

class MVChatImageCellModel : public MVChatCellModel {
public:
    const char* className() const override { return "MVChatImageCellModel"; }
    bool initWithMessage(const MVChatMessage& message) override;
    void setWithMessage(const std::shared_ptr<MVChatMessage>& message, const std::shared_ptr<MVUserModel>& sender,
                        int64_t cellType, bool showName, bool isOwner) override;

    // May be null: the bubble is then 40 by 40 and gets no picture address. Otherwise the
    // thumbnail's width and height decide the bubble's size.
    std::shared_ptr<MVImageModel> mvImage;
};

class MVChatVoiceCellModel : public MVChatCellModel {
public:
    const char* className() const override { return "MVChatVoiceCellModel"; }
    bool initWithMessage(const MVChatMessage& message) override;
    void setWithMessage(const std::shared_ptr<MVChatMessage>& message, const std::shared_ptr<MVUserModel>& sender,
                        int64_t cellType, bool showName, bool isOwner) override;

    // May be null: the bubble then takes its minimum width, shows a zero length and stays idle.
    std::shared_ptr<MVVoiceModel> mvVoice;
};

// The card kinds: white bubbles on both screens.
class MVChatWhiteCellModel : public MVChatCellModel {
public:
    // The card kinds below all override this again, so what it sets up reaches them only if their
    // override calls it.
    void setWithMessage(const std::shared_ptr<MVChatMessage>& message, const std::shared_ptr<MVUserModel>& sender,
                        int64_t cellType, bool showName, bool isOwner) override;
};

class MVChatCardCellModel : public MVChatWhiteCellModel {
public:
    const char* className() const override { return "MVChatCardCellModel"; }
    bool initWithMessage(const MVChatMessage& message) override;
    void setWithMessage(const std::shared_ptr<MVChatMessage>& message, const std::shared_ptr<MVUserModel>& sender,
                        int64_t cellType, bool showName, bool isOwner) override;

    std::optional<std::string> imageUrl;
    // Sets the bubble's height, since the title wraps freely; the brief gets a fixed area beside
    // the avatar.
    std::string title;
    std::string brief;
};

class MVChatCheckInCellModel : public MVChatWhiteCellModel {
public:
    const char* className() const override { return "MVChatCheckInCellModel"; }
    bool initWithMessage(const MVChatMessage& message) override;
    void setWithMessage(const std::shared_ptr<MVChatMessage>& message, const std::shared_ptr<MVUserModel>& sender,
                        int64_t cellType, bool showName, bool isOwner) override;

    std::string title;
    // The brief sets this bubble's height; the title has a fixed line of its own.
    std::string brief;
};

class MVChatTransferCellModel : public MVChatWhiteCellModel {
public:
    const char* className() const override { return "MVChatTransferCellModel"; }
    bool initWithMessage(const MVChatMessage& message) override;
    void setWithMessage(const std::shared_ptr<MVChatMessage>& message, const std::shared_ptr<MVUserModel>& sender,
                        int64_t cellType, bool showName, bool isOwner) override;

    // None of these texts affects the bubble's size, which has a fixed height, so long ones must
    // fit single lines.
    std::string comment;
    std::string amount;
    std::optional<std::string> imageUrl;
    std::string footText;
};

class MVChatLinkCellModel : public MVChatWhiteCellModel {
public:
    const char* className() const override { return "MVChatLinkCellModel"; }
    bool initWithMessage(const MVChatMessage& message) override;
    void setWithMessage(const std::shared_ptr<MVChatMessage>& message, const std::shared_ptr<MVUserModel>& sender,
                        int64_t cellType, bool showName, bool isOwner) override;

    std::optional<std::string> imageUrl;
    // Adds to the bubble's height up to a cap, after which more text no longer makes it taller.
    std::string title;
};

class MVChatCheckInShareCellModel : public MVChatWhiteCellModel {
public:
    const char* className() const override { return "MVChatCheckInShareCellModel"; }
    bool initWithMessage(const MVChatMessage& message) override;
    void setWithMessage(const std::shared_ptr<MVChatMessage>& message, const std::shared_ptr<MVUserModel>& sender,
                        int64_t cellType, bool showName, bool isOwner) override;

    // May be null, in which case both counts are shown as 0.
    std::shared_ptr<MVCheckInShareModel> checkInShare;
    // The avatar and name inside the bubble come from this user, not from sender(). If null, the
    // name is empty.
    std::shared_ptr<MVUserModel> user;
};
