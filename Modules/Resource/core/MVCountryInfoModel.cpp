/*
 * Ties the model's fields to the server's keys; three names differ: "jack" fills jackUrl,
 * "english" nameEN and "chinese" nameCN.
 */
#include "Resource/MVCountryInfoModel.h"

void MVCountryInfoModel::describeProperties(QBPropertyTable<MVCountryInfoModel>& table) {
    table.property("jackUrl", &MVCountryInfoModel::jackUrl, {.server = {"jack"}})
        .property("nameEN", &MVCountryInfoModel::nameEN, {.server = {"english"}})
        .property("nameCN", &MVCountryInfoModel::nameCN, {.server = {"chinese"}})
        .property("domain", &MVCountryInfoModel::domain, {.server = {"domain"}})
        .property("area", &MVCountryInfoModel::area, {.server = {"area"}});
}
