#pragma once

#include "ChatGroupUI/MVCreateChatGroupController.h"

#include "ChatGroup/MVChatGroupDetailModel.h"

#include "Interface/Base/MVViewController.h"
#include "ui/TextField.h"

#include <memory>
#include <optional>

// The creator's rename of a group: the text as typed (not trimmed), refused locally when empty or of 16 display
// units or more. Writes the accepted name into the detail it was given, which the information page shows.
class MVChatGroupChangeNameController : public MVViewController, public ui::TextFieldDelegate {
public:
    static constexpr double kFieldHeight = 44;

    explicit MVChatGroupChangeNameController(std::shared_ptr<MVChatGroupDetailModel> chatGroupDetail);

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void onOk();
    std::optional<bool> textFieldShouldReturn(ui::TextField& textField) override;

    const std::shared_ptr<MVChatGroupDetailModel>& chatGroupDetail() const { return chatGroupDetail_; }
    std::shared_ptr<ui::TextField> nameTextField() const { return nameTextField_.lock(); }

private:
    std::shared_ptr<MVChatGroupDetailModel> chatGroupDetail_;
    std::weak_ptr<ui::TextField> nameTextField_;
};

// The creator's change of a group's introduction: any text, an empty one included, goes to the service.
class MVChatGroupChangeSignController : public MVViewController {
public:
    static constexpr double kTextHeight = 150;

    explicit MVChatGroupChangeSignController(std::shared_ptr<MVChatGroupDetailModel> chatGroupDetail);

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void onOk();

    const std::shared_ptr<MVChatGroupDetailModel>& chatGroupDetail() const { return chatGroupDetail_; }
    std::shared_ptr<MVChatGroupTextView> textView() const { return textView_.lock(); }

private:
    std::shared_ptr<MVChatGroupDetailModel> chatGroupDetail_;
    std::weak_ptr<MVChatGroupTextView> textView_;
};
