#pragma once

#include "People/MVUserModel.h"

#include "Interface/Base/MVViewController.h"
#include "Interface/TextField/MVDefaultTextField.h"
#include "ui/Label.h"

#include <cstdint>
#include <memory>
#include <string_view>

class MVSetAliasViewController;

// Told once the service accepted a remark name; the person already carries it.
class MVSetAliasViewControllerDelegate {
public:
    virtual ~MVSetAliasViewControllerDelegate() = default;
    virtual void setAliasViewControllerSetAliasFinishedWithUser(MVSetAliasViewController& controller,
                                                                const std::shared_ptr<MVUserModel>& user) = 0;
};

// The editor of the private remark name the signed-in user gives another person. Saving sends the trimmed
// name; once the service accepts it the person, the conversation list and the opener take it and the editor
// goes back. Main run loop only.
class MVSetAliasViewController : public MVViewController {
public:
    // At most 8 units: a character beyond ASCII counts one, an ASCII character or blank half.
    static constexpr int64_t kMaxAliasUnits = 8;
    static constexpr double kFieldHeight = 44;

    MVSetAliasViewController(std::shared_ptr<MVUserModel> user,
                             const std::shared_ptr<MVSetAliasViewControllerDelegate>& delegate);

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void onOk();

    // The name's length in units, each character counted once however it is encoded (an emoji is one
    // character beyond ASCII, as a Chinese one is); halves are rounded up.
    static int64_t aliasLength(std::string_view text);
    // Without white space and line breaks at either end, Unicode spaces included.
    static std::string trimmedAlias(std::string_view text);

    const std::shared_ptr<MVUserModel>& user() const { return user_; }
    void setUser(std::shared_ptr<MVUserModel> user) { user_ = std::move(user); }
    std::shared_ptr<MVSetAliasViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<MVSetAliasViewControllerDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<MVDefaultTextField> aliasTextField() const { return aliasTextField_.lock(); }
    std::shared_ptr<ui::Label> nameLabel() const { return nameLabel_.lock(); }

private:
    void buildUI();
    void buildModel() {}
    void aliasSaved();

    std::shared_ptr<MVUserModel> user_;
    std::weak_ptr<MVSetAliasViewControllerDelegate> delegate_;
    std::weak_ptr<MVDefaultTextField> aliasTextField_;
    std::weak_ptr<ui::Label> nameLabel_;
};
