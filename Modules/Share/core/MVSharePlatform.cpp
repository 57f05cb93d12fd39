/*
 * Keeps one fixed table of share items and finds an item by its platform number, using the number
 * less one as the index; titles are looked up in the string table when asked for.
 */
#include "Share/MVSharePlatform.h"

#include "platform/Localized.h"

std::string MVSharePlatformItem::localizedTitle() const {
    return platform::localized(title);
}

const std::array<MVSharePlatformItem, 7>& MVSharePlatform::items() {
    using Offer = MVSharePlatformOffer;
    // The rows must stay in the order of the enum, with no gap, since itemWithType indexes by
    // number. Built once on first use and kept until exit, so pointers to items stay valid.
    static const std::array<MVSharePlatformItem, 7> kItems = {{
        {MVSharePlatformTypeWechatTimeline, "icon_share_wechat_timeline", "icon_share_wechat_timeline_hl", "朋友圈",
         Offer::WechatInstalled},
        {MVSharePlatformTypeWechatSession, "icon_share_wechat_session", "icon_share_wechat_session_hl", "微信好友",
         Offer::WechatInstalled},
        {MVSharePlatformTypeSinaWeibo, "icon_share_sina", "icon_share_sina_hl", "新浪微博", Offer::Always},
        {MVSharePlatformTypeQzone, "icon_share_qq_Qzone", "icon_share_qq_Qzone_hl", "QQ空间", Offer::QQInstalled},
        {MVSharePlatformTypeQQ, "icon_share_qq_friend", "icon_share_qq_friend_hl", "QQ", Offer::QQInstalled},
        {MVSharePlatformTypeMoravinFriend, "icon_share_self", "icon_share_self_hl", "禾鸥好友", Offer::InAppSharing},
        {MVSharePlatformTypeCopyLink, "icon_share_copy_link", "icon_share_copy_link_hl", "复制链接", Offer::Always},
    }};
    return kItems;
}

const MVSharePlatformItem* MVSharePlatform::itemWithType(int64_t type) {
    // Checked before the cast, as 0 would turn into a huge index. A 3 passes and picks row 2,
    // Weibo.
    if (type < MVSharePlatformTypeWechatTimeline || type > MVSharePlatformTypeCopyLink)
        return nullptr;
    return &items()[static_cast<size_t>(type - 1)];
}
