/*
 * Puts the service's Chinese reply messages into English for clients that do not read Chinese. The
 * Chinese sentence itself is the lookup key, so code that produces a message needs no separate
 * code or id for it. demoMessageFor first asks demoClientReadsChinese about the client's language
 * and searches the table only when the answer is no. A sentence the table does not hold passes
 * through in Chinese, so a missing translation never loses the message. The table is built once
 * and then only read, so calls share no changing state.
 */
#include "DemoMessages.h"

#include "platform/StringTable.h"

#include <string_view>
#include <unordered_map>

namespace demo {

namespace {

// Every message the service's replies carry, with its English.
const std::unordered_map<std::string_view, std::string_view>& englishMessages() {
    // Built on the first call and constant afterwards; C++ makes that initialisation thread-safe,
    // so concurrent readers need no lock. Keys and values are views of string literals, which live
    // as long as the program, so nothing here may be replaced by a view of a temporary string. A
    // key has to equal the message byte for byte, including full-width punctuation and numbers: if
    // a limit such as the 16 in "昵称最多16个字符" changes in the message, the key must change with it.
    // Keep each key unique, since the map holds one entry per key. Different keys may share one
    // English sentence, as "评论太长了" and "评语太长了" do, so the table cannot be reversed.
    static const std::unordered_map<std::string_view, std::string_view> table = {
        // The request itself
        {"签名错误", "The request's signature is wrong."},
        {"请求格式错误", "The request is not in the right form."},
        {"服务暂时不可用", "The service is not available right now."},
        {"服务暂时不可用，请稍后再试", "The service is not available right now. Please try again later."},
        {"演示服务暂不支持此功能", "The demo service does not offer this yet."},
        {"演示服务拒绝", "The demo service refused."},
        // Accounts and sign-in
        {"登录已过期，请重新登录", "Your sign-in has expired. Please sign in again."},
        {"请先登录", "Please sign in first."},
        {"请输入正确的手机号", "Please enter a valid phone number."},
        {"密码格式不正确", "The password is not in the right form."},
        {"验证码错误", "The verification code is wrong."},
        {"验证码类型不正确", "The kind of verification code is wrong."},
        {"该手机号已注册", "This phone number is already registered."},
        {"该手机号未注册", "This phone number is not registered."},
        {"密码错误次数太多，请稍后再试", "Too many wrong passwords. Please try again later."},
        {"手机号或密码错误", "The phone number or password is wrong."},
        {"原密码错误", "The current password is wrong."},
        {"不支持的登录方式", "This way of signing in is not supported."},
        {"QQ授权已失效，请重新登录", "Your QQ authorisation has expired. Please sign in again."},
        {"微信授权已失效，请重新登录", "Your WeChat authorisation has expired. Please sign in again."},
        {"昵称太长", "The nickname is too long."},
        {"内容太长", "The text is too long."},
        {"性别不正确", "The gender is not valid."},
        {"昵称不能包含控制字符", "A nickname cannot contain control characters."},
        {"昵称最多16个字符", "A nickname can have at most 16 characters."},
        // Profiles and uploads
        {"价格不正确", "The price is not valid."},
        {"设置不正确", "The setting is not valid."},
        {"语音时长不正确", "The voice clip's length is not valid."},
        {"语音无效", "The voice clip is not valid."},
        {"文件为空或太大", "The file is empty or too large."},
        {"图片格式不正确", "The picture's format is not supported."},
        {"图片地址不正确", "The picture's address is not valid."},
        {"演示服务的存储已满", "The demo service's storage is full."},
        {"文件保存失败", "The file could not be saved."},
        {"相册已满", "The album is full."},
        {"该老师不存在", "This teacher does not exist."},
        {"没有权限", "You are not allowed to do this."},
        // Bookings
        {"只有老师可以设置时间表", "Only teachers can set a timetable."},
        {"该时间不可预约", "This time cannot be booked."},
        {"该时间已被预约", "This time is already booked."},
        {"请填写取消原因", "Please give a reason for cancelling."},
        {"该预约不存在", "This booking does not exist."},
        {"课程已开始，不能取消", "The lesson has started and cannot be cancelled."},
        {"距离上课不足6小时，确定要取消预约吗？",
         "The lesson starts in less than 6 hours. Are you sure you want to cancel the booking?"},
        // Calls
        {"呼叫验证失败，请重新登录", "The call could not be verified. Please sign in again."},
        {"对方不存在", "This person does not exist."},
        {"不支持的通话版本，请升级", "This call version is not supported. Please update the app."},
        {"该课程不能用于通话", "This course cannot be used for calls."},
        {"您的余额不足，请充值", "Your balance is too low. Please top up."},
        {"余额不足", "Your balance is too low."},
        {"对方正在通话，请稍后再试", "The other person is on a call. Please try again later."},
        {"对方不在线，请稍后再试", "The other person is not online. Please try again later."},
        {"您正在通话中", "You are already on a call."},
        {"通话服务暂不可用，请稍后再试", "Calls are not available right now. Please try again later."},
        {"对方尚未接听", "The other person has not answered yet."},
        {"不是你的通话", "This is not your call."},
        {"通话尚未结束", "The call has not ended yet."},
        {"通话不存在", "This call does not exist."},
        {"通话已结束", "The call has ended."},
        {"演示服务不保存日志", "The demo service does not keep logs."},
        {"演示服务的日志已满", "The demo service's log storage is full."},
        {"日志保存失败", "The log could not be saved."},
        {"端口无效", "The port is not valid."},
        {"无法向该地址转发视频", "Video cannot be forwarded to this address."},
        // Chat and groups
        {"不支持的消息类型", "This kind of message is not supported."},
        {"你不在直播间", "You are not in the live room."},
        {"你不是该群成员", "You are not a member of this group."},
        {"只有群主可以操作", "Only the group's owner can do this."},
        {"创建的群已达上限", "You have created as many groups as you can."},
        {"你已是该群成员", "You are already a member of this group."},
        {"群成员已满", "The group is full."},
        {"群主不能退出群", "The group's owner cannot leave the group."},
        {"群名称太长", "The group's name is too long."},
        // Comments, notes and targets
        {"请输入评论内容", "Please write a comment."},
        {"评论太长了", "The comment is too long."},
        {"内容不存在", "This content does not exist."},
        {"评论不存在", "This comment does not exist."},
        {"只能删除自己的评论", "You can only delete your own comments."},
        {"评论太多了", "You have written too many comments."},
        {"这里的评论太多了", "You have written too many comments here."},
        {"播客已删除", "This audio post has been deleted."},
        {"播客太多了", "You have too many audio posts."},
        {"笔记太多了", "You have too many notes."},
        {"笔记已删除", "This note has been deleted."},
        {"只能修改自己的笔记", "You can only edit your own notes."},
        {"只能删除自己的笔记", "You can only delete your own notes."},
        {"笔记太长了", "The note is too long."},
        {"笔记最多添加9张图片", "A note can have at most 9 pictures."},
        {"目标太多了", "You have too many targets."},
        {"目标已删除", "This target has been deleted."},
        {"只能修改自己的目标", "You can only edit your own targets."},
        {"只能删除自己的目标", "You can only delete your own targets."},
        {"只有老师能看学生目标", "Only teachers can see students' targets."},
        {"只有学生能制定目标", "Only students can set targets."},
        {"请选择目标", "Please choose a target."},
        {"请选择时长", "Please choose a duration."},
        {"目标时长不正确", "The target's duration is not valid."},
        {"说明太长了", "The description is too long."},
        // Courses
        {"只有老师可以创建课程", "Only teachers can create courses."},
        {"课程信息不完整或超出范围", "The course's details are incomplete or out of range."},
        {"请至少添加6张图片", "Please add at least 6 pictures."},
        {"课程最多添加500张图片", "A course can have at most 500 pictures."},
        {"课程太多了", "You have too many courses."},
        {"保存失败，请稍后再试", "Could not save. Please try again later."},
        {"该课程已下架", "This course has been withdrawn."},
        {"只能管理自己的课程", "You can only manage your own courses."},
        {"该课程暂停售卖", "This course is not on sale at the moment."},
        {"不能购买自己的课程", "You cannot buy your own course."},
        {"购买失败，请稍后再试", "The purchase failed. Please try again later."},
        {"购买记录不存在", "This purchase does not exist."},
        // Evaluations and ratings
        {"暂无可评测的老师", "No teacher is available for an evaluation right now."},
        {"请输入评语", "Please write a comment."},
        {"评语太长了", "The comment is too long."},
        {"请为每一项评分", "Please rate every item."},
        {"这次通话已经评测过了", "This call has already been evaluated."},
        {"没有这次通话的订单", "There is no order for this call."},
        {"只有这次通话的老师可以评测", "Only this call's teacher can evaluate it."},
        {"只有这次通话的学生可以评分", "Only this call's student can rate it."},
        {"评分对象与这次通话不符", "The rating does not match this call."},
        {"这次通话已经评过分了", "This call has already been rated."},
        {"没有这条练习录音", "This practice recording does not exist."},
        {"不能查看他人的订单", "You cannot see other people's orders."},
        {"订单不存在或已结束", "This order does not exist or has ended."},
        // Lives
        {"不能报名自己的直播", "You cannot sign up for your own live class."},
        {"暂无回放", "There is no replay yet."},
        {"请添加标题", "Please add a title."},
        {"标题太长", "The title is too long."},
        {"简介太长", "The introduction is too long."},
        {"直播信息不完整", "The live class's details are incomplete."},
        {"请添加封面", "Please add a cover."},
        {"直播太多了", "You have too many live classes."},
        {"封面地址太长", "The cover's address is too long."},
        {"不能编辑这个直播", "You cannot edit this live class."},
        {"直播已结束", "The live class has ended."},
        {"你已被移出该直播间", "You have been removed from this live room."},
        {"请先报名", "Please sign up first."},
        {"请先购买回放", "Please buy the replay first."},
        {"直播不存在", "This live class does not exist."},
        {"这不是你的直播", "This is not your live class."},
        // Programs
        {"节目已删除", "This program has been deleted."},
        {"专辑不存在", "This album does not exist."},
        // Money
        {"只有老师可以设置收款账号", "Only teachers can set a payout account."},
        {"请选择收款方式", "Please choose how to be paid."},
        {"请填写正确的账号和姓名", "Please enter a valid account and name."},
        {"优惠码无效", "This coupon code is not valid."},
        {"优惠码已被使用", "This coupon code has already been used."},
        {"优惠码暂时无法使用，请稍后再试", "Coupon codes cannot be used right now. Please try again later."},
        {"金额不正确", "The amount is not valid."},
        {"订单不存在", "This order does not exist."},
        {"支付方式不正确", "The payment method is not valid."},
        {"收款人不存在", "The payee does not exist."},
    };
    // Returning a reference is sound because the table is a static local: it outlives the call,
    // and callers search the same map instead of copying it.
    return table;
}

} // namespace

// Decides between the original message and the English lookup. There are just two outcomes, so a
// language that is neither Chinese nor English counts as not reading Chinese and leads to English.
// Supporting a third language would need more than this yes or no, because demoMessageFor has a
// single table to turn to.
bool demoClientReadsChinese(std::string_view language) {
    // No language given counts as Chinese, so such a client gets the messages unchanged. Answering
    // here also means the string table is never asked to match an empty language name.
    if (language.empty())
        return true;
    // The choice is left to the platform's string table, so language tags are not parsed here a
    // second time. The view is copied into a std::string for the call, and the result must be
    // exactly "zh": if the table language comes back as "en", this is false and the message is
    // looked up in English.
    return platform::StringTable::tableLanguageFor({std::string(language)}) == "zh";
}

// Gives the text to send for a message, as a string of its own that does not depend on the
// arguments or the table. For "余额不足" an empty language returns "余额不足" itself, while a language
// whose table is not "zh" returns "Your balance is too low." The whole message is matched, never a
// part: "余额不足" with a detail appended finds nothing and stays Chinese. A message assembled at run
// time therefore needs its complete final text as a key.
std::string demoMessageFor(const std::string& message, std::string_view language) {
    // An empty message is returned before the language is looked at, so it stays empty for every
    // client. For a Chinese reader the message is returned whether or not the table knows it,
    // which is why a missing entry shows up only with other languages.
    if (message.empty() || demoClientReadsChinese(language))
        return message;
    const auto& table = englishMessages();
    // The std::string converts to a string_view for the search without copying its text. That view
    // is used only during find, so the map never keeps a reference to the caller's message.
    auto it = table.find(message);
    // On a miss the original message is the fallback, so the client still receives a reason,
    // though in Chinese. On a hit the explicit std::string is needed because a string_view does
    // not convert to one implicitly, and both branches must yield the same type.
    return it == table.end() ? message : std::string(it->second);
}

} // namespace demo
