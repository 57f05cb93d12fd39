#pragma once

#include "ui/ScrollView.h"

#include <memory>

// What a home asks of its course page (the course tab, or the kids subject page): reload when due, mark the
// content stale, and the scroll view that should take the status-bar tap. The course catalogue's screens
// give it; a page that does not (a placeholder) is left alone.
class MVHomeCoursePage {
public:
    virtual ~MVHomeCoursePage() = default;
    virtual void fetchDataIfNeeded() = 0;
    virtual void setNeedsFetchData() = 0;
    virtual std::shared_ptr<ui::ScrollView> coursePageScrollView() = 0;
};
