#include "Base/Models/MVImageModel.h"

void MVImageModel::describeProperties(QBPropertyTable<MVImageModel>& table) {
    table.property("thumbWidth", &MVImageModel::thumbWidth, {.server = {"tiny.w"}})
        .property("thumbHeight", &MVImageModel::thumbHeight, {.server = {"tiny.h"}})
        .property("thumbUrl", &MVImageModel::thumbUrl, {.server = {"tiny.url"}})
        .property("thumbUri", &MVImageModel::thumbUri, {.server = {"tiny.uri"}})
        .property("oriUrl", &MVImageModel::oriUrl, {.server = {"origin.url"}})
        .property("oriUri", &MVImageModel::oriUri, {.server = {"origin.uri"}});
}
