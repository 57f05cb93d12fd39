// Pictures of every course row and the course page's header, in the Chinese and the English interface, on a
// phone and on a pad, for a person to look at. Each picture is also checked for its size.

#include "Modules/CourseUITest.h"

#include "CourseUI/MVCourseBuyerCell.h"
#include "CourseUI/MVCourseDetailCell.h"
#include "CourseUI/MVCourseDetailView.h"
#include "CourseUI/MVCourseHasAvatarCell.h"
#include "CourseUI/MVCourseHeaderCell.h"
#include "CourseUI/MVCourseNoAvatarCell.h"
#include "CourseUI/MVCourseOwnerCell.h"
#include "CourseUI/MVCoursePhotoCell.h"
#include "CourseUI/MVCourseStudentsCell.h"

#include "ui/Image.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Supplies well-filled models, so that each picture shows as many of a row's parts as possible.
// The builders return new objects at every call, so a test may change one without touching the
// next.
class CourseRowPicturesTest : public CourseUITest {
protected:
    std::shared_ptr<MVTeacherModel> lily() const {
        auto lily = teacher(3100, "Lily");
        lily->avatarThumbUrl = pictureUrl();
        lily->sign = "  Ten years of teaching children, with songs and stories.\n";
        // The signed flag is read from bit 16 upwards, so 1 there makes the owner row show it.
        lily->specialType = 1 << 16;
        lily->status = 1;
        lily->nominalPrice = 100;
        return lily;
    }
    std::shared_ptr<MVCourseInfoModel> lilysCourse() const {
        auto item = course(5001, "Everyday English with Lily");
        item->teacher = lily();
        item->sellNum = 11;
        item->banner = 1;
        // Paused and full at once: the row shows the paused stamp, because that one wins.
        item->isShut = true;
        item->isFull = true;
        item->mvImages = {picture(), picture(), picture(), picture()};
        // Long enough to fold on the phone and on the pad, so the folded and the unfolded picture
        // differ.
        item->text =
            "每天十五分钟，和Lily一起用英语聊生活：问候、购物、点餐和旅行。每节课先听一段小对话，再跟读、"
            "角色扮演，最后用新学的句子说说自己的一天。适合五到十二岁、有一点基础的孩子。课程包含三十个生活场景，"
            "每个场景配有图片和歌曲，孩子在轻松的气氛里开口说英语。课后老师会留一个小任务，下节课一起分享。";
        return item;
    }
    // Type 1 and without a teacher, which switches the rows to their official look. The price is
    // in hundredths and the time in seconds: 199 yuan and 600 minutes.
    std::shared_ptr<MVCourseInfoModel> officialCourse() const {
        auto item = course(6001, "Starter English", 1);
        item->sellNum = 58;
        item->price = 19900;
        item->duration = 36000;
        return item;
    }
    std::vector<std::shared_ptr<MVCourseDealInfoModel>> buyers(size_t count) const {
        std::vector<std::shared_ptr<MVCourseDealInfoModel>> list;
        for (size_t i = 0; i < count; ++i) {
            auto purchase = MVCourseDealInfoModel::create();
            purchase->dealId = static_cast<int64_t>(i + 1);
            purchase->duration = 1800;
            purchase->left = 600;
            purchase->buyerUser = MVUserModel::create();
            purchase->buyerUser->mid = static_cast<int64_t>(100 + i);
            purchase->buyerUser->name = "演示学生";
            purchase->buyerUser->avatarThumbUrl = pictureUrl();
            list.push_back(purchase);
        }
        return list;
    }

    // The picture is as large as the row at the screen's scale.
    void shootRow(const std::shared_ptr<ui::View>& row, const std::string& name) {
        // Reads the size before the picture is taken, then loads the file back and compares pixels
        // with points at scale 2: a row of 375 by 70 must give 750 by 140.
        const auto size = row->frame().size;
        auto file = shoot(row, name);
        ASSERT_FALSE(file.empty()) << name;
        auto image = ui::Image::fromFile(file);
        ASSERT_TRUE(image) << name;
        EXPECT_EQ(image->pixelWidth(), static_cast<int>(size.width * 2)) << name;
        EXPECT_EQ(image->pixelHeight(), static_cast<int>(size.height * 2)) << name;
    }
};

} // namespace

// Goes through phone and pad, each in Chinese and in English, and makes fresh rows every time,
// since sizes and captions follow the settings in force when a row is made.
TEST_F(CourseRowPicturesTest, EveryRowInBothLanguagesOnAPhoneAndAPad) {
    for (bool pad : {false, true}) {
        const double width = pad ? 768 : 375;
        useScreen(width, pad);
        for (bool chinese : {true, false}) {
            setChinese(chinese);
            // Keeps the four rounds apart on disk: _zh, _en, _zh_pad and _en_pad.
            const std::string suffix = std::string(chinese ? "_zh" : "_en") + (pad ? "_pad" : "");
            SCOPED_TRACE(suffix);

            auto header = MVCourseDetailView::detailView();
            auto withSubject = lilysCourse();
            withSubject->subject = MVCourseSubjectModel::create();
            withSubject->subject->coverImageUrl = pictureUrl();
            header->setViewWithCourseDetail(withSubject);
            shootRow(header, "course_header" + suffix);

            auto info = MVCourseDetailCell::cell();
            info->setCellWithCourse(lilysCourse(), 0, false, nullptr);
            // The order matters: the height is worked out from the course just set, and only then
            // can the frame take it. The picture's size is checked against that frame.
            info->heightToFit();
            info->setFrame({0, 0, width, info->cellHeight()});
            shootRow(info, "course_info_folded" + suffix);
            auto full = lilysCourse();
            // With the pause taken away, the full stamp can show.
            full->isShut = false;
            info->setCellWithCourse(full, 0, true, nullptr);
            info->heightToFit();
            info->setFrame({0, 0, width, info->cellHeight()});
            shootRow(info, "course_info_unfolded_full" + suffix);

            auto owner = MVCourseOwnerCell::cell();
            owner->setCellWithTeacher(lily());
            shootRow(owner, "course_owner" + suffix);

            auto photos = MVCoursePhotoCell::cell();
            // The row starts folded, at three photos at most; the next call lets it show as many
            // as fit.
            photos->setCellWithPhotos(lilysCourse()->mvImages, 4, nullptr);
            photos->setShowAllPhotos(true);
            shootRow(photos, "course_photos" + suffix);

            auto students = MVCourseStudentsCell::cell();
            // Fourteen buyers against a count of 1234: the number on the row is the one passed in,
            // not the length of the list.
            students->setCellWithStudents(buyers(14), 1234, nullptr);
            shootRow(students, "course_students" + suffix);

            auto headerRow = MVCourseHeaderCell::cell();
            headerRow->titleLabel()->setText(chinese ? "我的课程" : "My courses");
            headerRow->createCourseButton()->setTitle(chinese ? "创建课程" : "New course", ui::ControlStateNormal);
            shootRow(headerRow, "course_header_row" + suffix);

            auto hasAvatar = MVCourseHasAvatarCell::cell();
            hasAvatar->setCellWithCourse(lilysCourse());
            shootRow(hasAvatar, "course_has_avatar" + suffix);
            // A second cell for the official course, so nothing of the teacher's row can remain in
            // the picture.
            auto hasAvatarOfficial = MVCourseHasAvatarCell::cell();
            hasAvatarOfficial->setCellWithCourse(officialCourse());
            shootRow(hasAvatarOfficial, "course_has_avatar_official" + suffix);

            auto noAvatar = MVCourseNoAvatarCell::cell();
            noAvatar->setCellInUserDetailWithCourse(lilysCourse());
            shootRow(noAvatar, "course_no_avatar" + suffix);
            auto noAvatarOfficial = MVCourseNoAvatarCell::cell();
            noAvatarOfficial->setCellInUserDetailWithCourse(officialCourse());
            shootRow(noAvatarOfficial, "course_no_avatar_official" + suffix);

            auto buyer = MVCourseBuyerCell::cell();
            buyer->setCellWithDealInfo(buyers(1)[0]);
            shootRow(buyer, "course_buyer" + suffix);
        }
    }
}
