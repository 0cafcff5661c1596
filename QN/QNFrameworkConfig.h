// QNFrameworkConfig: the kit's look settings, read by the kit's views when
// they build or lay out a piece: image resource names, colours, one font and
// the layout block QNVC. The singleton makes it with the defaults below; the
// application delegate adjusts it once at start-up, before the first screen.
// Main thread only. An empty name or an absent colour or font is "none".
#pragma once

#include <optional>
#include <string>

#include "host/foundation/object.h"
#include "QN/QNColor.h"

// A font of the look by family name and size in points.
struct QNFont {
    std::string name;
    float size = 0;
    bool operator==(const QNFont&) const = default;
};

struct QNEdgeInsets {
    float top = 0, left = 0, bottom = 0, right = 0;
};

// The layout numbers, in points unless said otherwise; 0 where no default is given.
struct _tagSQNValueConfig {
    float fNaviDefHeight = 44;          // navigation bar height
    float fNaviBtnDefHeight = 36;       // navigation bar button height
    float fNaviBKLeftCap = 2;           // navigation background stretch cap, left
    float fNaviBKTopCap = 30;           // navigation background stretch cap, top
    float fNaviBackBtnLeftCap = 32;     // back-button image stretch cap, left
    float fNaviBackBtnTopCap = 0;       // back-button image stretch cap, top
    float fNaviBackBtnMaxWidth = 150;   // back-button widest width
    float fNaviBtnLeftCap = 0;          // bar-button image stretch cap, left
    float fNaviBtnTopCap = 0;           // bar-button image stretch cap, top
    float fNaviBtnMaxWidth = 0;         // bar-button widest width
    float fNaviImgBtnDefWidth = 0;      // image bar-button width
    float fNaviImgBtnDefHeight = 0;     // image bar-button height
    float fTabBarDefHeight = 0;         // tab bar height
    float fTabBarBKLeftCap = 0;         // tab bar background stretch cap, left
    float fTabBarBKTopCap = 0;          // tab bar background stretch cap, top
    float fLabelBtnHeight = 0;          // label-bar button height
    QNEdgeInsets sLabelBtnInsets;       // label-bar button image insets
    QNEdgeInsets sAlertInsets;          // alert background image insets (the app sets 73, 30, 30, 30)
    float fQNTableHeaderDefHeight = 0;  // kit table section header height
    float fQNTableCellDefHeight = 44;   // kit table cell height
    float fBarShadowHeight = 4;         // height of the bar shadow strip
    float fQNActivityIndicatorViewFontSize = 13;  // text size of the kit's activity indicator
};

class QNFrameworkConfig : public fnd::Subclass<QNFrameworkConfig> {
public:
    static const fnd::Class& class_info();

    std::string imgAlertBK;
    std::string imgNaviBK = "navi_bk";
    std::string imgNaviBackBtnNormal;
    std::string imgNaviBackBtnDown;
    std::string imgNaviBtnNormal;
    std::string imgNaviBtnDown;
    std::optional<QNColor> clrNaviBtnText = QNColor{225 / 255.0f, 225 / 255.0f, 225 / 255.0f, 0.95f};
    std::optional<QNFont> fontNaviButton;
    std::string imgLoadingAnimateWhite;  // animated GIF names
    std::string imgLoadingAnimateGray;
    std::string imgLoadingAnimateLogo;
    std::string imgRefreshHeaderDefaultArrow = "refresh_arrow_down";
    std::string imgRefreshFooterDefaultArrow = "refreshGrayArrow2";
    std::string imgBtnGoTop;
    std::string imgLabelBtnBK;
    std::optional<QNColor> clrLabelBarText;
    std::string imgSearchIcon;
    std::string imgTabBarBK;
    std::string imgCheckButtonChecked;
    std::string imgCheckButtonUnchecked;
    std::string imgTableAccessArrow;
    std::optional<QNColor> clrQNTableBK;
    std::optional<QNColor> clrQNTableSep;
    std::optional<QNColor> clrQNTableSecText;
    std::optional<QNColor> clrQNTableText;

    // The layout block, read and replaced as a whole.
    const _tagSQNValueConfig& QNVC() const { return m_QNVC; }
    void setQNVC(const _tagSQNValueConfig& block) { m_QNVC = block; }

private:
    _tagSQNValueConfig m_QNVC;
};
