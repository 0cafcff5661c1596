#include "iVistelLogic/Link/CLinkModules.h"

#include <memory>

#include "QN/QNFramework.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelLogic/Kits/qn_platform_port.h"
#include "platform/zs_file.h"

namespace {

constexpr int kIconsPerTab = 2;
constexpr int kStatusNotModified = 304;

std::string ExistingOrEmpty(const std::string& path) {
    return !path.empty() && zs_file_exists(path.c_str()) == 1 ? path : std::string();
}

}  // namespace

int CLinkModules::initModule() {
    const char* config = CQNLogicKits::getConfigDir();
    if (!config) return -1;
    m_iconDir = config;
    qn_append_slash(m_iconDir);
    m_iconDir += "TabPics/LinkModule/";
    return 0;
}

int CLinkModules::uninitModule() { return 0; }

std::string CLinkModules::IconPathOf(const std::string& url) const {
    std::string name = url.substr(url.rfind('/') == std::string::npos ? 0 : url.rfind('/') + 1);
    if (name.find('\0') != std::string::npos || zs_is_safe_name_component(name.c_str()) != 1) return std::string();
    return m_iconDir + name;
}

void CLinkModules::SetLinkModuleTabs(const std::list<tagLinkModuleTabInfo>& tabs) {
    m_tabs.clear();
    m_iconCounters.clear();
    int index = 0;
    for (tagLinkModuleTabInfo tab : tabs) {
        tab.index = index++;
        tab.localIconPath = ExistingOrEmpty(IconPathOf(tab.iconUrl));
        tab.localIconPathSelected = ExistingOrEmpty(IconPathOf(tab.iconUrlSelected));
        m_iconCounters[tab.index] = 0;
        m_tabs.push_back(std::move(tab));
    }
}

int CLinkModules::GetLinkModuleInfo(int type, std::list<tagLinkModuleTabInfo>& out) const {
    out.clear();
    for (const tagLinkModuleTabInfo& tab : m_tabs)
        if (tab.type == type) out.push_back(tab);
    return out.empty() ? -1 : 0;
}

void CLinkModules::RefreshIconPaths(int tabIndex) {
    for (tagLinkModuleTabInfo& tab : m_tabs)
        if (tab.index == tabIndex) {
            tab.localIconPath = IconPathOf(tab.iconUrl);
            tab.localIconPathSelected = IconPathOf(tab.iconUrlSelected);
            return;
        }
}

int CLinkModules::GetIconPaths(int tabIndex, std::string& iconPath, std::string& iconPathSelected) const {
    for (const tagLinkModuleTabInfo& tab : m_tabs)
        if (tab.index == tabIndex) {
            iconPath = tab.localIconPath;
            iconPathSelected = tab.localIconPathSelected;
            return 0;
        }
    return -1;
}

void CLinkModules::OnIconFetched(int failed, int tabIndex, int status) {
    if (failed != 0 || (status != 0 && status != kStatusNotModified)) return;
    if (++m_iconCounters[tabIndex] != kIconsPerTab) return;
    auto index = std::make_unique<int>(tabIndex);
    qn_protoCallRsp_C("rspGotLinkModuleIcons:", index);
}
