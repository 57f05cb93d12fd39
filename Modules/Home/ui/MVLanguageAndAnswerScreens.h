#pragma once

#include "Interface/Base/MVStaticTableViewController.h"
#include "Interface/Cell/MVRightDetailTableViewCell.h"

#include <memory>
#include <string>
#include <vector>

// "翻译的目标语言": the language chat messages are translated into, from the service's list. A tick only
// marks; "确定" stores it. A stored language the list no longer holds gives way to the first one at once.
class MVLanguageSettingViewController : public MVStaticTableViewController {
public:
    static constexpr const char* kTip = "请选择翻译的目标语言，可在设置更改";

    explicit MVLanguageSettingViewController(bool showTip);

    void viewDidLoad() override;
    void onOk();
    void selectKey(const std::string& key);

    const std::vector<std::string>& keys() const { return keys_; }
    const std::vector<std::string>& names() const { return names_; }
    const std::string& selectedKey() const { return selectedKey_; }
    // The language rows in list order.
    const std::vector<std::shared_ptr<MVRightDetailTableViewCell>>& languageCells() const { return cells_; }

private:
    void loaded(std::vector<std::string> keys, std::vector<std::string> names);
    void rebuild();

    bool showTip_;
    std::vector<std::string> keys_, names_;
    std::string selectedKey_;
    std::vector<std::shared_ptr<MVRightDetailTableViewCell>> cells_;
};

// "默认接听方式": the teacher answers calls with video or voice; the service must accept a choice before it
// is marked and stored.
class MVChangeAnswerTypeViewController : public MVStaticTableViewController {
public:
    void viewDidLoad() override;
    void choose(bool useVideo);

    const std::shared_ptr<MVRightDetailTableViewCell>& videoCell() const { return videoCell_; }
    const std::shared_ptr<MVRightDetailTableViewCell>& audioCell() const { return audioCell_; }

private:
    void mark(bool useVideo);

    std::shared_ptr<MVRightDetailTableViewCell> videoCell_, audioCell_;
};
