#pragma once

#include <memory>
#include <optional>
#include <vector>

class MVChatMessage;
namespace ui {
class TableView;
}

// Reloads a message table from the rows it showed to the rows it shows now. The first row on screen that is in
// both holds its place: what went in above it moves the offset. Drops the table's header first when asked (the
// loading header of older history going away). Answers the offset that keeps the row in place, for the caller
// to clamp; none when no shown row stayed.
std::optional<double> reloadKeepingFirstShownRow(ui::TableView& table,
                                                 const std::vector<std::shared_ptr<MVChatMessage>>& shown,
                                                 const std::vector<std::shared_ptr<MVChatMessage>>& rows,
                                                 bool dropHeader);
