/*
 * Finds the topmost visible message that survives the change, reloads, then measures how far that
 * message has moved.
 */
#include "ChatRows/MVChatAnchoredReload.h"

#include "ui/TableView.h"

#include <algorithm>

std::optional<double> reloadKeepingFirstShownRow(ui::TableView& table,
                                                 const std::vector<std::shared_ptr<MVChatMessage>>& shown,
                                                 const std::vector<std::shared_ptr<MVChatMessage>>& rows,
                                                 bool dropHeader) {
    std::shared_ptr<MVChatMessage> anchor;
    double anchorY = 0;
    auto paths = table.indexPathsForVisibleRows();
    std::ranges::sort(paths, [](const auto& a, const auto& b) { return a.row < b.row; });
    for (const auto& path : paths) {
        const auto row = static_cast<size_t>(path.row);
        // Messages are matched by pointer, so both lists must share the same objects.
        if (row >= shown.size() || std::ranges::find(rows, shown[row]) == rows.end())
            continue;
        anchor = shown[row];
        // With the row at 500 and the offset at 480, anchorY is 20; if the row lands at 800, the
        // answer is 780.
        anchorY = table.rectForRowAtIndexPath(path).minY() - table.contentOffset().y;
        break;
    }
    if (dropHeader)
        table.setTableHeaderView(nullptr);
    table.reloadData();
    // Lays the new rows out before they are measured below.
    table.layoutIfNeeded();
    if (!anchor)
        return std::nullopt;
    const auto index = std::ranges::find(rows, anchor) - rows.begin();
    return table.rectForRowAtIndexPath(ui::IndexPath::forRow(index, 0)).minY() - anchorY;
}
