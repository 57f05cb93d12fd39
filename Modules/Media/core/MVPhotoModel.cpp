/*
 * Ties a photo's id and two addresses to the service's keys "pid", "tiny" and "origin", all marked
 * transient.
 */
#include "Media/MVPhotoModel.h"

void MVPhotoModel::describeProperties(QBPropertyTable<MVPhotoModel>& table) {
    table.property("photoId", &MVPhotoModel::photoId, {.server = {"pid"}, .transient = true})
        .property("thumbUrl", &MVPhotoModel::thumbUrl, {.server = {"tiny"}, .transient = true})
        .property("oriUrl", &MVPhotoModel::oriUrl, {.server = {"origin"}, .transient = true});
}
