// ThemeLib: the app's look as one table of nib names, image names, colours
// and layout metrics, read by the screens through the application
// delegate's objThemeLib. The table is built in: LoadThemeLib with theme 0
// fills it (every name but imgIconResFarcel and imgIconResFarcelOn, which
// theme 0 leaves nil), any other theme changes nothing. Names are copied
// texts, "" standing for nil; colours are shared colour objects, null for
// nil, made afresh by every load. Main thread.
#pragma once

#include <memory>
#include <string>

#include "host/foundation/object.h"
#include "host/ui/color.h"
#include "host/ui/geometry.h"

// The layout metrics, in points; "caps" are the left-cap width or top-cap
// height an image is stretched with.
struct tagSUIConfig {
    float fNaviDefHeight = 0;            // navigation bar height
    float fNaviBtnDefHeight = 0;         // navigation bar buttons and the back button
    float fNaviBKLeftCap = 0;            // navigation bar background
    float fNaviBKTopCap = 0;
    float fNaviBackBtnLeftCap = 0;       // back button image
    float fNaviBackBtnTopCap = 0;
    float fNaviBackBtnMaxWidth = 0;      // widest back button
    float fNaviBtnLeftCap = 0;           // bar button image
    float fNaviBtnTopCap = 0;
    float fNaviBtnMaxWidth = 0;          // widest bar button
    float fNaviImgBtnDefWidth = 0;       // image-only bar button
    float fNaviImgBtnDefHeight = 0;
    float fTabBarDefHeight = 0;          // tab bar height
    float fTabBarBKLeftCap = 0;          // tab bar background
    float fTabBarBKTopCap = 0;
    float fImageCellDefHeight = 0;       // image table cell
    float fLabelBtnHeight = 0;           // label button
    ui::EdgeInsets sLabelBtnInsets;      // label buttons
    ui::EdgeInsets sAlertInsets;         // alert backgrounds
    float fBaseTableHeaderDefHeight = 0; // section header of the base sectioned table
    float fBarShadowHeight = 0;          // a bar's shadow
};

// The nib names, in declaration order: X(property, Setter).
#define THEMELIB_NIBS(X)                                                                                           \
    X(xibOverlayView, XibOverlayView) X(xibMoreInfoView, XibMoreInfoView) X(xibHelpInfoView, XibHelpInfoView)      \
    X(xibQNZVNavigationBar, XibQNZVNavigationBar) X(xibQNZVTabBar, XibQNZVTabBar) X(xibPosterView, XibPosterView)  \
    X(xibRecommendView, XibRecommendView) X(xibChannelView, XibChannelView) X(xibResourceView, XibResourceView)    \
    X(xibLocalView, XibLocalView) X(xibSearchView, XibSearchView) X(xibMoreView, XibMoreView)                      \
    X(xibLoginView, XibLoginView) X(xibWifiView, XibWifiView) X(xibWifiTableViewCell, XibWifiTableViewCell)        \
    X(xibWebPageView, XibWebPageView) X(xibSearchDropList, XibSearchDropList)                                      \
    X(xibFeedbackView, XibFeedbackView) X(xibChannelListView, XibChannelListView)                                  \
    X(xibChannelListCell, XibChannelListCell) X(xibQNZVHostCell, XibQNZVHostCell)                                  \
    X(xibQNZVHostFileCell, XibQNZVHostFileCell) X(xibMovieDetailView, XibMovieDetailView)                          \
    X(xibMovieCommentCell, XibMovieCommentCell) X(xibMovieThumbnailCell, XibMovieThumbnailCell)                    \
    X(xibHistoryRecordCell, XibHistoryRecordCell) X(xibHistoryView, XibHistoryView)

// The image names, in declaration order.
#define THEMELIB_IMAGES(X)                                                                                         \
    X(imgCheckBoxChecked, ImgCheckBoxChecked) X(imgCheckBoxUnchecked, ImgCheckBoxUnchecked)                        \
    X(imgCircleCheckBoxChecked, ImgCircleCheckBoxChecked) X(imgCircleCheckBoxUnchecked, ImgCircleCheckBoxUnchecked)\
    X(imgTableAccessArrow, ImgTableAccessArrow) X(imgNaviBK, ImgNaviBK) X(imgNaviBackBtnNormal, ImgNaviBackBtnNormal)\
    X(imgNaviBackBtnDown, ImgNaviBackBtnDown) X(imgNaviBtnNormal, ImgNaviBtnNormal) X(imgNaviBtnDown, ImgNaviBtnDown)\
    X(imgSearchIcon, ImgSearchIcon) X(imgTabBarBK, ImgTabBarBK) X(imgLabelBtnBK, ImgLabelBtnBK)                    \
    X(imgTabCenterBG, ImgTabCenterBG) X(imgTabHome, ImgTabHome) X(imgTabChannel, ImgTabChannel)                    \
    X(imgTabResource, ImgTabResource) X(imgTabLocal, ImgTabLocal) X(imgTabSetting, ImgTabSetting)                  \
    X(imgTabHomeOn, ImgTabHomeOn) X(imgTabChannelOn, ImgTabChannelOn) X(imgTabResourceOn, ImgTabResourceOn)        \
    X(imgTabLocalOn, ImgTabLocalOn) X(imgTabSettingOn, ImgTabSettingOn) X(imgTabHistory, ImgTabHistory)            \
    X(imgTabHistoryOn, ImgTabHistoryOn) X(imgTabSearch, ImgTabSearch) X(imgTabSearchOn, ImgTabSearchOn)            \
    X(imgTabDragBtn, ImgTabDragBtn) X(imgTabItemBadge, ImgTabItemBadge) X(imgAlertViewBK, ImgAlertViewBK)          \
    X(imgEnterLoadingBK, ImgEnterLoadingBK) X(imgLoadingAnimateWhite, ImgLoadingAnimateWhite)                      \
    X(imgLoadingAnimateGray, ImgLoadingAnimateGray) X(imgRefreshDefaultArrow, ImgRefreshDefaultArrow)              \
    X(imgBtnGoTop, ImgBtnGoTop) X(imgNoNetworkTip, ImgNoNetworkTip) X(imgBtnHistoryNormal, ImgBtnHistoryNormal)    \
    X(imgBtnHistoryDown, ImgBtnHistoryDown) X(imgLogoAppTitle, ImgLogoAppTitle) X(imgBarShadow, ImgBarShadow)      \
    X(imgBarMaskLayer, ImgBarMaskLayer) X(imgBtnLoginDown, ImgBtnLoginDown) X(imgBtnSearchNormal, ImgBtnSearchNormal)\
    X(imgBtnSearchDown, ImgBtnSearchDown) X(imgBtnAddNormal, ImgBtnAddNormal) X(imgBtnAddDown, ImgBtnAddDown)      \
    X(imgBtnAddDisabled, ImgBtnAddDisabled) X(imgBtnRefreshNormal, ImgBtnRefreshNormal)                            \
    X(imgBtnRefreshDown, ImgBtnRefreshDown) X(imgBtnRefreshDisabled, ImgBtnRefreshDisabled)                        \
    X(imgBtnHelpNormal, ImgBtnHelpNormal) X(imgBtnHelpDown, ImgBtnHelpDown) X(imgHostItemBG, ImgHostItemBG)        \
    X(imgHostItemEnable, ImgHostItemEnable) X(imgHostItemDisable, ImgHostItemDisable)                              \
    X(imgHostFileItem, ImgHostFileItem) X(imgConnectTip, ImgConnectTip) X(imgNoDeviceTip, ImgNoDeviceTip)          \
    X(imgVipLevelPrefix, ImgVipLevelPrefix) X(imgNoContentTip, ImgNoContentTip)                                    \
    X(imgBtnWifiLogDelNormal, ImgBtnWifiLogDelNormal) X(imgBtnWifiLogDelDown, ImgBtnWifiLogDelDown)                \
    X(imgIconResGoods, ImgIconResGoods) X(imgIconResGoodsOn, ImgIconResGoodsOn) X(imgIconResRank, ImgIconResRank)  \
    X(imgIconResRankOn, ImgIconResRankOn) X(imgIconResShare, ImgIconResShare) X(imgIconResShareOn, ImgIconResShareOn)\
    X(imgIconResWifi, ImgIconResWifi) X(imgIconResWifiOn, ImgIconResWifiOn) X(imgIconResFarcel, ImgIconResFarcel)  \
    X(imgIconResFarcelOn, ImgIconResFarcelOn) X(imgRatingOne, ImgRatingOne) X(imgRatingHalf, ImgRatingHalf)        \
    X(imgRatingZero, ImgRatingZero) X(imgMovieThumbnail, ImgMovieThumbnail) X(imgShareNormal, ImgShareNormal)      \
    X(imgShareHighlighted, ImgShareHighlighted) X(imgIconClean, ImgIconClean)                                      \
    X(imgHistoryNoContent, ImgHistoryNoContent) X(imgIconReplay, ImgIconReplay)                                    \
    X(imgIconContinuePlay, ImgIconContinuePlay) X(imgBtnLogoutNormal, ImgBtnLogoutNormal)                          \
    X(imgBtnLogoutDown, ImgBtnLogoutDown) X(imgBtnCommitDown, ImgBtnCommitDown)

// The colours, in declaration order.
#define THEMELIB_COLOURS(X)                                                                                        \
    X(clrBaseTableSep, ClrBaseTableSep) X(clrBaseTableSecText, ClrBaseTableSecText) X(clrBaseTableBK, ClrBaseTableBK)\
    X(clrBaseTableText, ClrBaseTableText) X(clrBaseTableTextDisabled, ClrBaseTableTextDisabled)                    \
    X(clrBaseTableCellSelBK, ClrBaseTableCellSelBK) X(clrPlainTableBK, ClrPlainTableBK)                            \
    X(clrLabelBarText, ClrLabelBarText) X(clrNaviBtnText, ClrNaviBtnText) X(clrMoreLinkModules, ClrMoreLinkModules)\
    X(clrHistoryReplayDecs, ClrHistoryReplayDecs) X(clrHistoryContinuePlayDecs, ClrHistoryContinuePlayDecs)

using ThemeColor = std::shared_ptr<const ui::Color>;

class ThemeLib : public fnd::Subclass<ThemeLib> {
public:
    static const fnd::Class& class_info();  // "ThemeLib"
    static constexpr const char* kBaseTableImage = "base_table_bg";  // the two pattern colours' tile

    void LoadThemeLib(int theme);

    tagSUIConfig UIC() const { return uic_; }
    void setUIC(const tagSUIConfig& config) { uic_ = config; }

#define THEMELIB_NAME_ACCESSORS(name, Name)                      \
    const std::string& name() const { return name##_; }          \
    void set##Name(std::string value) { name##_ = std::move(value); }
    THEMELIB_NIBS(THEMELIB_NAME_ACCESSORS)
    THEMELIB_IMAGES(THEMELIB_NAME_ACCESSORS)
#undef THEMELIB_NAME_ACCESSORS
#define THEMELIB_COLOUR_ACCESSORS(name, Name)               \
    const ThemeColor& name() const { return name##_; }      \
    void set##Name(ThemeColor value) { name##_ = std::move(value); }
    THEMELIB_COLOURS(THEMELIB_COLOUR_ACCESSORS)
#undef THEMELIB_COLOUR_ACCESSORS

private:
    tagSUIConfig uic_;
#define THEMELIB_NAME_FIELD(name, Name) std::string name##_;
    THEMELIB_NIBS(THEMELIB_NAME_FIELD)
    THEMELIB_IMAGES(THEMELIB_NAME_FIELD)
#undef THEMELIB_NAME_FIELD
#define THEMELIB_COLOUR_FIELD(name, Name) ThemeColor name##_;
    THEMELIB_COLOURS(THEMELIB_COLOUR_FIELD)
#undef THEMELIB_COLOUR_FIELD
};
