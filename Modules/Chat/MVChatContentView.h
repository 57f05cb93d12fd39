#pragma once

#include "Chat/MVChatCellModel.h"

#include "ui/Geometry.h"

#include <cstdint>
#include <optional>
#include <string>

// The bubbles' size rules, one class per kind; each answers the size of its bubble for a maximum width.
class MVChatContentView {
public:
    static ui::Size contentViewSizeWithCellModel(const MVChatCellModel& model, double maxWidth);
};

class MVChatTextContentView : public MVChatContentView {
public:
    static constexpr double kFontSize = 15;
    static constexpr double kNoteMarkWidth = 11;

    static ui::Size contentViewSizeWithCellModel(const MVChatCellModel& model, double maxWidth);
    // Only web addresses the system can show are followed from a text.
    static bool isFollowableLink(const std::string& address);
};

class MVChatImageContentView : public MVChatContentView {
public:
    static ui::Size contentViewSizeWithCellModel(const MVChatCellModel& model, double maxWidth);
    static ui::Size icImageSizeWithImageSize(ui::Size thumbSize);
};

// Voice states: 0 loading, 1 playing, 2 idle.
enum MVChatVoiceState : int64_t {
    MVChatVoiceStateLoading = 0,
    MVChatVoiceStatePlaying = 1,
    MVChatVoiceStateIdle = 2,
};

class MVChatVoiceContentView : public MVChatContentView {
public:
    static constexpr double kHeight = 35;
    static constexpr double kMinWidth = 70;

    static ui::Size contentViewSizeWithCellModel(const MVChatCellModel& model, double maxWidth);
    // The state a clip shows for the shared player's address and state.
    static int64_t voiceStateFor(const std::optional<std::string>& clipUrl, const std::optional<std::string>& playerUrl,
                                 int64_t playerState, int64_t currentState);
};

class MVChatCardContentView : public MVChatContentView {
public:
    static ui::Size contentViewSizeWithCellModel(const MVChatCellModel& model, double maxWidth);
};

class MVChatCheckInContentView : public MVChatContentView {
public:
    static ui::Size contentViewSizeWithCellModel(const MVChatCellModel& model, double maxWidth);
};

class MVChatTransferContentView : public MVChatContentView {
public:
    static ui::Size contentViewSizeWithCellModel(const MVChatCellModel& model, double maxWidth);
};

class MVChatLinkContentView : public MVChatContentView {
public:
    static constexpr double kMaxTitleHeight = 36;

    static ui::Size contentViewSizeWithCellModel(const MVChatCellModel& model, double maxWidth);
};

class MVChatCheckInShareContentView : public MVChatContentView {
public:
    static ui::Size contentViewSizeWithCellModel(const MVChatCellModel& model, double maxWidth);
};
