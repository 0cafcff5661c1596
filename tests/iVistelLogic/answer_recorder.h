// An object for the protocol centre in the logic modules' tests: it answers
// each selector that Kind::Names() lists by keeping the value, with its
// name, in the order heard. Kind also gives the class's name (kClassName);
// the test registers the recorder for Names() itself.
#pragma once

#include <string>
#include <vector>

#include "host/foundation/object.h"
#include "host/foundation/value.h"

namespace logic_test {

struct HeardAnswer {
    std::string name;
    fnd::Value value;
};

template <class Kind>
class AnswerRecorder : public fnd::Subclass<AnswerRecorder<Kind>> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<AnswerRecorder>(Kind::kClassName, [](auto& ops) {
            for (const std::string& name : Names())
                ops.def(name, [name](AnswerRecorder& self, const fnd::Value& value) {
                    self.heard.push_back({name, value});
                });
        });
        return cls;
    }
    static const std::vector<std::string>& Names() { return Kind::Names(); }

    // The values heard for name, in order.
    std::vector<fnd::Value> of(const std::string& name) const {
        std::vector<fnd::Value> out;
        for (const HeardAnswer& h : heard)
            if (h.name == name) out.push_back(h.value);
        return out;
    }

    std::vector<HeardAnswer> heard;
};

}  // namespace logic_test
