#pragma once

#include "Booking/MVReserveModel.h"

#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBHttpRequest/QBRequestHandle.h"
#include "Base/QBModel.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The signed-in student's bookings in the service's order, each with its teacher and student; never saved. Each
// successful load replaces the list as a whole. Main run loop only.
class MVMyReserveListModel : public QBModelOf<MVMyReserveListModel, QBModel, "MVMyReserveListModel"> {
public:
    using Success = std::function<void()>;

    // Empty until the first successful load.
    std::vector<std::shared_ptr<MVReserveModel>> list;

    // "reserve/my", not paged. A failure keeps the list; an answer that comes after another account signed in
    // is dropped, blocks and all.
    std::shared_ptr<QBRequestHandle> getMyReserveWithSuccess(Success success, MVErrorFailure failure);
};
