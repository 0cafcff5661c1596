// Stands in for the detail page (registered by its class name
// "MovieDetailViewController"): keeps the movies it is opened for.
#pragma once

#include <memory>
#include <vector>

#include "host/ui/view_controller.h"
#include "iVistelUI/Common/MovieData.h"

namespace screen_test {

class DetailStandIn : public fnd::Subclass<DetailStandIn, ui::ViewController> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<DetailStandIn, ui::ViewController>(
            "MovieDetailViewController", [](auto& ops) {
                ops.def("initWithMovieData:", [](DetailStandIn&, const fnd::Value& m) {
                    if (auto movie = m.object_as<MovieData>()) opened().push_back(movie);
                });
                ops.def("setParent:", [](DetailStandIn&) {});
            });
        return cls;
    }
    static std::vector<std::shared_ptr<MovieData>>& opened() {
        static std::vector<std::shared_ptr<MovieData>> list;
        return list;
    }
};

}  // namespace screen_test
