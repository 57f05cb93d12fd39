#include "Interface/PageView/QBLPageScrollView.h"

#include "ui/GestureRecognizer.h"

bool QBLPageScrollView::gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) {
    // Only our own pan: an ancestor's pan asked here is the one that should take the edge swipe.
    if (&recognizer == panGestureRecognizer().get()) {
        double translation = panGestureRecognizer()->translationInView(this).x;
        double offset = contentOffset().x;
        if (translation > 0 && offset <= 0)
            return false;
        if (translation < 0 && offset >= contentSize().width - bounds().width())
            return false;
    }
    return ui::ScrollView::gestureRecognizerShouldBegin(recognizer);
}
