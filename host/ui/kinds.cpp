/*
 * Answers class and protocol questions by name, walking from an object's class up through its
 * bases. Declared protocols sit in one table keyed by the class's address; conformsToProtocol
 * searches it at each step of the walk, which is how subclasses inherit them.
 */
#include "host/ui/kinds.h"

#include <map>
#include <set>
#include <string>

namespace ui {

bool isKindOfClassNamed(const fnd::Object& object, std::string_view class_name) {
    for (const fnd::Class* c = &object.object_class(); c; c = c->base())
        if (c->name() == class_name) return true;
    return false;
}

bool isMemberOfClassNamed(const fnd::Object& object, std::string_view class_name) {
    return object.object_class().name() == class_name;
}

namespace {
std::map<const fnd::Class*, std::set<std::string, std::less<>>>& protocol_table() {
    // Never freed, so lookups made while the program's static objects are destroyed still work.
    static auto* table = new std::map<const fnd::Class*, std::set<std::string, std::less<>>>();
    return *table;
}
}  // namespace

void declareProtocols(const fnd::Class& cls, std::initializer_list<std::string_view> protocols) {
    // A repeated declaration adds to the set rather than replacing it.
    auto& names = protocol_table()[&cls];
    for (std::string_view p : protocols) names.emplace(p);
}

bool conformsToProtocol(const fnd::Object& object, std::string_view protocol) {
    const auto& table = protocol_table();
    for (const fnd::Class* c = &object.object_class(); c; c = c->base()) {
        auto it = table.find(c);
        if (it != table.end() && it->second.count(protocol)) return true;
    }
    return false;
}

}  // namespace ui
