#pragma once

#include "Course/MVCourseInfoModel.h"

#include "People/MVUserModel.h"

#include "ui/ViewController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// What both course pages (the teacher-made and the official one) do the same way: the favourite switch and the
// customer-service chat that offers to send the course as a card. Main run loop only.
namespace MVCoursePageActions {

// Flips the course's favourite flag at once and asks the service; on failure the flag is put back and the
// message shown, so the page's menu offers what it offered before. Success posts the favourite notification.
// The overlay is up meanwhile. Returns the new state that was asked for.
bool toggleFavorite(const std::shared_ptr<MVCourseInfoModel>& course, int64_t channel,
                    std::function<void()> finished = {});

// Pushes the one-to-one chat with the customer-service account; once its session is ready an alert offers to
// send the course into it as a card.
void openServicerChat(const std::shared_ptr<ui::ViewController>& page, const std::shared_ptr<MVUserModel>& servicer,
                      const std::shared_ptr<MVCourseInfoModel>& course);

// Hands the course to the share controller.
void shareCourse(const std::shared_ptr<MVCourseInfoModel>& course);

} // namespace MVCoursePageActions
