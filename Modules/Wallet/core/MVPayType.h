#pragma once

#include <cstdint>

// The pay method: the tags of the pay buttons and the service's "pay_method".
enum MVPayType : int64_t {
    MVPayTypeAlipay = 1,
    MVPayTypeWeChat = 2,
    MVPayTypePayPal = 3,
};

inline bool isKnownPayType(int64_t payType) {
    return payType == MVPayTypeAlipay || payType == MVPayTypeWeChat || payType == MVPayTypePayPal;
}
