#pragma once

#include "ChatUI/MVMessageInfoViewModel.h"

#include "platform/NotificationCenter.h"

#include <memory>
#include <optional>
#include <vector>

class MVMessageViewModel;

class MVMessageViewModelDelegate {
public:
    virtual ~MVMessageViewModelDelegate() = default;
    virtual void messageViewModelChangedWithViewModel(MVMessageViewModel& viewModel) = 0;
};

// The rows of the messages tab: the search row; the featured conversation, the followed-podcast row, the
// join-request row and the pinned rows; then, when any, a separator and the other rows. Rebuilt from the
// owning managers whenever one of them changes. Main run loop only.
class MVMessageViewModel {
public:
    using Section = std::vector<std::shared_ptr<MVMessageInfoViewModel>>;

    static constexpr double kSpecialDetailFontSize = 14;
    static constexpr double kPreviewFontSize = 14;
    // A conversation's preview as the rows draw it: the red mark (the draft mark, or the at-me mark) and the grey
    // body.
    static ui::AttributedString previewText(const MVChatInfoBase& entry);

    // Observes the managers; builds nothing until refreshData.
    explicit MVMessageViewModel(const std::shared_ptr<MVMessageViewModelDelegate>& delegate);
    // The observers hold this object's address.
    MVMessageViewModel(const MVMessageViewModel&) = delete;
    MVMessageViewModel& operator=(const MVMessageViewModel&) = delete;

    const std::vector<Section>& sections() const { return sections_; }

    void refreshData() { reloadData(); }
    void reloadData();
    std::shared_ptr<MVMessageInfoViewModel> infoModelAtIndexPath(long section, long row) const;
    // Everything read but the join requests.
    void clearChatBadge();
    // Largest key first; equal keys keep the order they came in.
    static void sortInfos(Section& infos);

private:
    std::weak_ptr<MVMessageViewModelDelegate> delegate_;
    std::vector<Section> sections_;
    std::vector<platform::NotificationToken> tokens_;
};
