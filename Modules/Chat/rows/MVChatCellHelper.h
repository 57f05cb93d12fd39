#pragma once

#include "ChatRows/MVChatBaseCell.h"
#include "ChatRows/MVChatCellModel.h"

#include "ui/Geometry.h"
#include "ui/IndexPath.h"
#include "ui/TableView.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class MVChatContentView;

// Row model to bubble class, bubble size. Keeps no state.
class MVChatContentViewHelper {
public:
    static const std::array<MVChatContentViewClass, 8>& contentViewClasses();
    static std::string contentViewClassName(MVChatContentViewClass contentViewClass);
    // Models outside the bubble table, the tip model included, take the text bubble.
    static MVChatContentViewClass contentViewClassWithCellModel(const MVChatCellModel& model);
    static ui::Size contentViewSizeWithCellModel(const MVChatCellModel& model, double maxWidth);
    // A new bubble view of the model's bubble class.
    static std::shared_ptr<MVChatContentView> contentViewWithCellModel(const MVChatCellModel& model);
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

    // The tip row, then each side with each bubble class: seventeen registrations.
    static void registerCellWithTableView(ui::TableView& tableView);
    // The dequeued row, filled; the tip row ignores the delegate.
    static std::shared_ptr<ui::TableViewCell>
    cellWithCellModel(const std::shared_ptr<MVChatCellModel>& model, ui::TableView& tableView, ui::IndexPath indexPath,
                      const std::shared_ptr<MVChatBaseCellDelegate>& delegate);
};
