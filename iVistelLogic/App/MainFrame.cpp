/*
 * Turns the tab list of a main frame reply into heap records and frees such records again.
 * ParseAppMainFrameFile builds the records in a list of its own through ReadTab and ReadText, and
 * hands them to the caller's list only after the last one has been read. From then on the caller
 * owns them and gives them back with FreeMainFrameTabs.
 */
#include "iVistelLogic/App/MainFrame.h"

#include <memory>

#include "iVistelLogic/Kits/QNJsonRules.h"

namespace {

// The texts hold storage of their own, so they are freed before the record that contains them.
void FreeTab(_MOVIE_DATA_MAIN_FRAME_TAB* tab) {
    for (qn_buffer* text : {&tab->title, &tab->url, &tab->description, &tab->iconUrl, &tab->iconUrlSelected})
        qn_buffer_free(text);
    delete tab;
}

// An empty text, or one beyond the buffer's limit, leaves the buffer empty.
bool ReadText(const Json::Value& item, const char* key, const std::string& base, qn_buffer& buffer) {
    Json::Value member;
    std::string text;
    if (!QNJsonMember(item, key, member) || !QNJsonText(member, text)) return false;
    // With base "B" the text "/a.png" becomes "B/a.png", and the limit below applies to the joined
    // text.
    if (!base.empty() && !text.empty() && text[0] == '/') text = base + text;
    if (text.empty() || text.size() > QN_BUFFER_MAX) return true;
    return qn_buffer_set(&buffer, text.c_str(), static_cast<uint32_t>(text.size())) == 0;
}

_MOVIE_DATA_MAIN_FRAME_TAB* ReadTab(const Json::Value& item, int index, const std::string& base) {
    if (!item.isObject()) return nullptr;
    // The braces zero the buffers, so FreeTab can run on a record whose later texts were never
    // read.
    auto* tab = new _MOVIE_DATA_MAIN_FRAME_TAB{};
    tab->index = index;
    bool ok = QNJsonInt(item.get("type", Json::Value()), tab->type) && ReadText(item, "title", "", tab->title) &&
              ReadText(item, "url", base, tab->url) && ReadText(item, "description", "", tab->description) &&
              ReadText(item, "iconUrl", base, tab->iconUrl) &&
              ReadText(item, "iconUrlSelected", base, tab->iconUrlSelected);
    if (ok) return tab;
    FreeTab(tab);
    return nullptr;
}

}  // namespace

int ParseAppMainFrameFile(const std::string& path, MainFrameTabList& tabs, const std::string& base) {
    Json::Value root;
    if (!QNJsonParseFile(path, root) || !root.isObject()) return 0;
    const Json::Value& data = root["data"];
    if (!data.isObject()) return 0;
    const Json::Value& list = data["tabInfo"];
    if (!list.isNull() && !list.isArray()) return 0;
    MainFrameTabList read;
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        _MOVIE_DATA_MAIN_FRAME_TAB* tab = ReadTab(list[i], static_cast<int>(i), base);
        if (!tab) {
            FreeMainFrameTabs(read);
            return 0;
        }
        read.push_back(tab);
    }
    // splice moves the nodes and leaves read empty, so no record ends up in two lists.
    tabs.splice(tabs.end(), read);
    return 1;
}

void FreeMainFrameTabs(MainFrameTabList& tabs) {
    for (_MOVIE_DATA_MAIN_FRAME_TAB* tab : tabs)
        if (tab) FreeTab(tab);
    tabs.clear();
}
