#pragma once

#include "ui/Image.h"
#include "ui/View.h"

#include <memory>

// A snapshot of the view at its bounds' size and the main screen's scale, not opaque.
std::shared_ptr<ui::Image> imageFromView(ui::View& view);
