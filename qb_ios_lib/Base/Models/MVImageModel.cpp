#include "Base/Models/MVImageModel.h"

void MVImageModel::describeProperties(QBPropertyTable<MVImageModel>& table) {
    table.property("thumbWidth", &MVImageModel::thumbWidth, {"tiny.w"})
        .property("thumbHeight", &MVImageModel::thumbHeight, {"tiny.h"})
        .property("thumbUrl", &MVImageModel::thumbUrl, {"tiny.url"})
        .property("thumbUri", &MVImageModel::thumbUri, {"tiny.uri"})
        .property("oriUrl", &MVImageModel::oriUrl, {"origin.url"})
        .property("oriUri", &MVImageModel::oriUri, {"origin.uri"});
}
