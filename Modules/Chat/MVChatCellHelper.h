#pragma once

#include "Chat/MVChatCellModel.h"

#include "ui/Geometry.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Row model to bubble class, bubble size. Keeps no state.
class MVChatContentViewHelper {
public:
    static const std::array<MVChatContentViewClass, 8>& contentViewClasses();
    static std::string contentViewClassName(MVChatContentViewClass contentViewClass);
    // Models outside the bubble table, the tip model included, take the text bubble.
    static MVChatContentViewClass contentViewClassWithCellModel(const MVChatCellModel& model);
    static ui::Size contentViewSizeWithCellModel(const MVChatCellModel& model, double maxWidth);
};

// What a long press offers; each item reports to the row's delegate.
enum class MVChatMenuAction { Note, Translate, HideTranslatedText, Copy, Delete, At };

struct MVChatMenuItem {
    std::string title;
    MVChatMenuAction action;
    bool operator==(const MVChatMenuItem&) const = default;
};

// Where a tap on the bubble goes.
enum class MVChatTapAction { None, Content, Voice, Image, Transfer };

// The row's look that follows from its model alone, so that every fill and every height agree.
class MVChatBaseCell {
public:
    static constexpr double kNameLineHeight = 16;
    static constexpr double kNameLineGap = 6;
    static constexpr double kBottomTitleHeight = 31;
    static constexpr double kRowGap = 13;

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
};

class MVChatTipCell {
public:
    static constexpr double kFontSize = 13;
    static double cellHeightWithText(const std::string& text);
};

// Row model to row class, reuse identifier and height. Keeps no state.
class MVChatCellHelper {
public:
    static constexpr const char* kTipCellClass = "MVChatTipCell";
    static constexpr const char* kLeftCellClass = "MVChatLeftCell";
    static constexpr const char* kRightCellClass = "MVChatRightCell";

    static std::shared_ptr<MVChatCellModel> cellModelWithMessage(const MVChatMessage& message);
    static std::string cellClassWithCellModel(const MVChatCellModel& model);
    static std::string cellReuseIdentifierWithCellClass(const std::string& cellClass,
                                                        MVChatContentViewClass contentViewClass);
    // Every identifier a table registers: the tip row, then each side with each bubble class.
    static std::vector<std::string> registeredReuseIdentifiers();
    static std::string cellReuseIdentifierWithCellModel(const MVChatCellModel& model);
    static double cellHeightWithCellModel(const MVChatCellModel& model);
};
