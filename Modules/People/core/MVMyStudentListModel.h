#pragma once

#include "People/MVTeacherModel.h"

#include "Base/QBListModel.h"

#include <memory>
#include <vector>

// The signed-in teacher's students with the exclusive price of each ("order/gettslasttalk"), in the
// service's order.
class MVMyStudentListModel : public QBModelOf<MVMyStudentListModel, QBListModel, "MVMyStudentListModel"> {
public:
    const QBModelClass* itemClass() const override { return &MVStudentPriceModel::modelClass(); }
    std::shared_ptr<QBRequestHandle> postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                        FailureBlock failureBlock) override;

    std::vector<std::shared_ptr<MVStudentPriceModel>> students() const;
};
