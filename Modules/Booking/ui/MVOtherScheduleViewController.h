#pragma once

#include "BookingUI/MVReserveTextView.h"
#include "BookingUI/MVScheduleTimeForUserCell.h"

#include "Booking/MVOtherScheduleModel.h"

#include "Chat/MVChatSessionBase.h"
#include "Chat/MVChatSessionSingle.h"
#include "People/MVUserModel.h"

#include "Interface/Base/MVCustomCollectionViewController.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/TextView.h"

#include <memory>
#include <optional>
#include <string>

// Posted after every booking made on the booking screen, without object or userInfo.
inline constexpr char kNotificationConfirmReserve[] = "NotificationConfirmReserve";

// A teacher's published slots for a student, day by day in the phone's zone: a free slot is booked after a
// confirmation, one's own booking opens the cancel form, another student's opens that student's page. A teacher
// without slots is offered a message instead, which opens the chat with the teacher. Main run loop only.
class MVOtherScheduleViewController : public MVCustomCollectionViewController,
                                      public MVScheduleTimeForUserCellDelegate,
                                      public ui::TextViewDelegate,
                                      public MVChatSessionBaseDelegate {
public:
    static constexpr const char* kClassName = "MVOtherScheduleViewController";
    static constexpr const char* kEvent = "s_appoint_teacher_page";
    static constexpr double kSlotHeight = 35;
    // Slots are this wide on screens of at least kWideScreen points, else kNarrowSlotWidth.
    static constexpr double kWideSlotWidth = 105;
    static constexpr double kNarrowSlotWidth = 90;
    static constexpr double kWideScreen = 375;
    static constexpr double kLineSpacing = 10;
    static constexpr double kPadItemSpacing = 20;

    explicit MVOtherScheduleViewController(std::shared_ptr<MVUserModel> user);

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // The top header's text for the phone's zone.
    static std::string headerTitle();
    static long indexAtSection(long section) { return section - 1; }

    long numberOfSectionsInCollectionView(ui::CollectionView& collectionView) override;
    long numberOfItemsInSection(ui::CollectionView& collectionView, long section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                   ui::IndexPath indexPath) override;
    std::shared_ptr<ui::CollectionReusableView> viewForSupplementaryElementOfKind(ui::CollectionView& collectionView,
                                                                                  const std::string& kind,
                                                                                  ui::IndexPath indexPath) override;
    std::optional<ui::Size> sizeForItemAtIndexPath(ui::CollectionView& collectionView, ui::CollectionViewLayout& layout,
                                                   ui::IndexPath indexPath) override;
    std::optional<ui::EdgeInsets> insetForSectionAtIndex(ui::CollectionView& collectionView,
                                                         ui::CollectionViewLayout& layout, long section) override;
    std::optional<double> minimumLineSpacingForSectionAtIndex(ui::CollectionView& collectionView,
                                                              ui::CollectionViewLayout& layout, long section) override;
    std::optional<double> minimumInteritemSpacingForSectionAtIndex(ui::CollectionView& collectionView,
                                                                   ui::CollectionViewLayout& layout,
                                                                   long section) override;
    std::optional<ui::Size> referenceSizeForHeaderInSection(ui::CollectionView& collectionView,
                                                            ui::CollectionViewLayout& layout, long section) override;
    // Taps reach the screen through the cells' buttons.
    void didSelectItemAtIndexPath(ui::CollectionView& /*collectionView*/, ui::IndexPath /*indexPath*/) override {}

    void scheduleTimeForUserCell(MVScheduleTimeForUserCell& cell,
                                 const std::shared_ptr<MVReserveModel>& reserve) override;

    // The send key sends; everything else is typed.
    bool textViewShouldChangeTextInRange(ui::TextView& textView, ui::TextRange range,
                                         const std::string& replacementText) override;
    void onSendMessage();
    void chatMessageListChangedWithShouldScrollToBottom(bool /*shouldScrollToBottom*/) override {}

    const std::shared_ptr<MVUserModel>& user() const { return user_; }
    const std::shared_ptr<MVOtherScheduleModel>& otherScheduleModel() const { return otherScheduleModel_; }
    const std::shared_ptr<ui::View>& messageView() const { return messageView_; }
    const std::shared_ptr<ui::Label>& sHintLabel() const { return sHintLabel_; }
    const std::shared_ptr<MVReserveTextView>& textView() const { return textView_; }
    const std::shared_ptr<ui::Button>& bnSendMessage() const { return bnSendMessage_; }
    const std::shared_ptr<MVChatSessionSingle>& chatSession() const { return chatSession_; }

private:
    void buildMessageView();
    void buildModel();
    void confirmReserve(const std::shared_ptr<MVReserveModel>& reserve);
    void subscribeReserve(const std::shared_ptr<MVReserveModel>& reserve);
    void offerRecharge();
    void pushCancelReserve(const std::shared_ptr<MVReserveModel>& reserve);
    void pushOccupyPage(const std::shared_ptr<MVReserveModel>& reserve);
    // Redraws the slot's cell wherever the slot is now.
    void reloadReserve(const MVReserveModel& reserve);

    std::shared_ptr<MVUserModel> user_;
    std::shared_ptr<MVOtherScheduleModel> otherScheduleModel_;
    std::shared_ptr<ui::View> messageView_;
    std::shared_ptr<ui::Label> sHintLabel_;
    std::shared_ptr<MVReserveTextView> textView_;
    std::shared_ptr<ui::Button> bnSendMessage_;
    std::shared_ptr<MVChatSessionSingle> chatSession_;
};
