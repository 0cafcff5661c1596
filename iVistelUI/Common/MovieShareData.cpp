/*
 * Supplies the runtime class of a record that is otherwise plain data.
 */
#include "iVistelUI/Common/MovieShareData.h"

const fnd::Class& MovieShareData::class_info() {
    static const fnd::Class cls = fnd::Class::make<MovieShareData>("MovieShareData");
    return cls;
}
