#pragma once

#include "ui/ScrollView.h"

// The page view's paging scroll view. It will not start a pan that pulls past its first or last page, so the
// pan goes to other recognizers (an enclosing back swipe).
class QBLPageScrollView : public ui::ScrollView {
public:
    using ui::ScrollView::ScrollView;

    bool gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) override;
};
