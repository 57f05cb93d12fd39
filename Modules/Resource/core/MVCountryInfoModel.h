#pragma once

#include "Base/QBModel.h"

#include <string>

// One country of the country table.
class MVCountryInfoModel : public QBModelOf<MVCountryInfoModel, QBModel, "MVCountryInfoModel"> {
public:
    // Address of the flag image.
    std::string jackUrl;
    std::string nameEN;
    std::string nameCN;
    // The country's code, as a person's "country" field holds it.
    std::string domain;
    // The dial code handed to the phone-number screens when the country is chosen.
    std::string area;

    static void describeProperties(QBPropertyTable<MVCountryInfoModel>& table);
};
