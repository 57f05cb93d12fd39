#pragma once

#include "Booking/MVReserveModel.h"

#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBHttpRequest/QBRequestHandle.h"
#include "Base/QBModel.h"
#include "platform/NotificationCenter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Posted without object or userInfo after the manager was made, after every account change and after every
// successful load of the list.
inline constexpr char kMVMyReserveManagerDataChangedNotification[] = "kMVMyReserveManagerDataChangedNotification";

// The push notice the service sends a teacher when a slot of theirs was booked or a booking cancelled; it rides
// the chat's range of codes, which hands every code it does not answer itself on untouched.
inline constexpr int64_t kMVReserveChangedNoticeType = 2101;

// The signed-in teacher's booked slots, in the order of the last successful "reserve/detail", kept in the
// account's own file ("MVMyReserveManager" followed by the account id) and read again on every account change.
// Main run loop only.
class MVMyReserveManager : public QBModelOf<MVMyReserveManager, QBModel, "MVMyReserveManager"> {
public:
    using MetaHooks = QBAccountSaveKey<QBModel::MetaHooks>;
    using Success = std::function<void()>;

    std::vector<std::shared_ptr<MVReserveModel>> list;

    // Made on first call from the signed-in account's file; the change notification follows on a later turn of
    // the main run loop.
    static std::shared_ptr<MVMyReserveManager> sharedManager();

    static void describeProperties(QBPropertyTable<MVMyReserveManager>& table);
    // Observes the account and the booking notices once made.
    void init() override;

    // "reserve/detail" of the signed-in account: the list is replaced, saved and announced before success runs.
    // A failure keeps the list; an answer that comes after another account signed in is dropped.
    std::shared_ptr<QBRequestHandle> getMyReserveWithSuccess(Success success, MVErrorFailure failure);
    // "reserve/detail/near": the block gets the start of the nearest booking, 0 when there is none. A failure is
    // silent; nothing is sent without a block.
    std::shared_ptr<QBRequestHandle> refreshRecentReserveSuccessBlock(std::function<void(double stamp)> block);

    void handleUpdate();

protected:
    void accountDataDidReload() override { handleUpdate(); }

private:
    platform::NotificationToken noticeToken_;
};
