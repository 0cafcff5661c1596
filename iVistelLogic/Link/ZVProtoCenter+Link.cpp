// ZVProtoCenter(Link): the link-module tabs of module 13 by kind, and the
// answer that a tab's two icons are on disk.
#include <list>
#include <memory>

#include "iVistelLogic/Link/CLinkModules.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenter.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenterKits.h"

void ZVProtoCenter::addLinkOps(Ops& ops) {
    ops.def("getLinkModuleInfoByType:", &ZVProtoCenter::getLinkModuleInfoByType);
    ops.def("rspGotLinkModuleIcons:", &ZVProtoCenter::rspGotLinkModuleIcons);
}

// 0: the tabs of kind 2, 1: of kind 5; one array per tab: [0 title, 1 page
// URL, 2 local icon path, 3 local selected-icon path, 4 index]. nil for any
// other number and when no tab has the kind.
fnd::Value ZVProtoCenter::getLinkModuleInfoByType(const fnd::Value& which) {
    CLinkModules* links = ZVModule<CLinkModules>(MODULE_LINKMODULES);
    if (!links || which.is_nil()) return fnd::Value();
    int type = which.int_value() == 0   ? MAIN_FRAME_TAB_LINK_MODULE
               : which.int_value() == 1 ? MAIN_FRAME_TAB_LINK_MODULE_2
                                        : -1;
    std::list<tagLinkModuleTabInfo> tabs;
    if (type < 0 || links->GetLinkModuleInfo(type, tabs) != 0) return fnd::Value();
    fnd::Value::Array out;
    for (const tagLinkModuleTabInfo& tab : tabs)
        out.push_back(fnd::Value::array({ZVText(tab.title), ZVText(tab.url), ZVText(tab.localIconPath),
                                         ZVText(tab.localIconPathSelected), fnd::Value(tab.index)}));
    return fnd::Value::array(std::move(out));
}

// A heap int holding the tab index: [0 index, 1 icon path, 2 selected-icon
// path]; nil when either path is empty.
fnd::Value ZVProtoCenter::rspGotLinkModuleIcons(const fnd::Value& payload) {
    std::unique_ptr<int> index = ZVTakePayload<int>(payload);
    CLinkModules* links = ZVModule<CLinkModules>(MODULE_LINKMODULES);
    if (!index || !links) return fnd::Value();
    links->RefreshIconPaths(*index);
    std::string icon, selected;
    if (links->GetIconPaths(*index, icon, selected) != 0 || icon.empty() || selected.empty()) return fnd::Value();
    return fnd::Value::array({fnd::Value(*index), ZVText(icon), ZVText(selected)});
}
