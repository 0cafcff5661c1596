// CLinkModules: logic module 13, the main frame's link-module tabs (kinds 2
// and 5) with the local files of their two icons, kept in the configuration
// directory's "TabPics/LinkModule/" under the last segment of each icon URL.
// A local path is set only for an icon file that exists; an icon URL whose
// last segment is no file name gives an empty path.
//
// OnIconFetched counts a tab's fetched icons (status 0 or 304); at the
// second the module posts "rspGotLinkModuleIcons:" with a heap int holding
// the tab index. Nothing in the system fetches the icons yet. Main thread only.
#pragma once

#include <list>
#include <map>
#include <string>

#include "QN/QNModuleManager.h"
#include "iVistelLogic/App/CModuleCenter.h"

class CLinkModules : public QNWX::IQNModule {
public:
    ~CLinkModules() override = default;

    // 0, or -1 without a configuration directory.
    int initModule() override;
    int uninitModule() override;
    virtual void OnIconFetched(int failed, int tabIndex, int status);

    // Replaces the tabs; each is numbered from 0 and its counter restarts.
    void SetLinkModuleTabs(const std::list<tagLinkModuleTabInfo>& tabs);
    // Copies of the tabs of that kind, in order; 0 when there was one, else -1.
    int GetLinkModuleInfo(int type, std::list<tagLinkModuleTabInfo>& out) const;
    // Sets both local paths from the icon URLs without looking at the disk.
    void RefreshIconPaths(int tabIndex);
    // 0, or -1 when no tab has that index.
    int GetIconPaths(int tabIndex, std::string& iconPath, std::string& iconPathSelected) const;

    const std::string& GetIconDir() const { return m_iconDir; }
    // The local path of an icon URL: the icon directory and its last segment,
    // "" when that segment is no file name.
    std::string IconPathOf(const std::string& url) const;

private:
    std::list<tagLinkModuleTabInfo> m_tabs;
    std::map<int, int> m_iconCounters;  // tab index -> icons fetched
    std::string m_iconDir;
};
