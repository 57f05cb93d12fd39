/*
 * Asks the service for the order that a call room produced and hands its fields to the success
 * handler. Turning the reply into an order is separate from sending the request, so
 * orderInfoWithData can be used on JSON already at hand.
 */
#include "Call/MVOrderRequest.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"

#include <utility>

using nlohmann::json;

std::shared_ptr<QBRequestHandle> MVOrderRequest::getOrderInfoWithRoomId(int64_t roomId, int64_t cate, Success success,
                                                                        MVErrorFailure failure) {
    return MVHttpRequest::postWithSuffix(
        "order/getorderinfobyroomid", {{"room_id", roomId}, {"cate", cate}},
        [success = std::move(success)](const json& data, const std::optional<std::string>&) {
            // An empty handler is allowed: the request still goes out and its reply is dropped.
            if (!success)
                return;
            const auto order = orderInfoWithData(data);
            success(order.orderId, order.duration, order.discount, order.checkInShare, order.payment);
        },
        std::move(failure));
}

MVCallOrderInfo MVOrderRequest::orderInfoWithData(const json& data) {
    MVCallOrderInfo order;
    order.orderId = int64ValueForKey(data, "order_id");
    order.duration = int64ValueForKey(data, "duration");
    order.discount = stringValueForKey(data, "discount").value_or("");
    // Money is read whole: single precision would turn 12.34 into 12.340000152.
    order.payment = doubleValueForKey(data, "payment");
    // Without the flag checkInShare stays none; with it the whole object is kept.
    if (boolValueForKey(data, "openshare") && data.is_object())
        order.checkInShare = data;
    return order;
}
