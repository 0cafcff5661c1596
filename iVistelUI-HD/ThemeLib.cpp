/*
 * Fills the theme table in one straight pass: metrics, nib names, image names, then colours, each
 * name and colour through a setter that the header's macros generate. A new entry therefore needs
 * its place in the macro list as well as its setter call here; without the call it keeps its
 * earlier value, "" or null on a new object. Nothing is looked up while loading except the table's
 * pattern image; the names are plain texts until a reader uses them.
 */
#include "iVistelUI-HD/ThemeLib.h"

#include "host/ui/image.h"

namespace {

// Channels run from 0 to 255 here, but alpha from 0 to 1.
ThemeColor Rgb255(int red, int green, int blue, float alpha) {
    return std::make_shared<const ui::Color>(ui::Color::rgba255(red, green, blue, alpha));
}

// Channels are fractions from 0 to 1, so callers divide 255-based values first.
ThemeColor Rgb(float red, float green, float blue, float alpha) {
    return std::make_shared<const ui::Color>(ui::Color::rgba(red, green, blue, alpha));
}

// A colour object of its own each time, tiling the image through the cached lookup.
ThemeColor BaseTablePattern() {
    return std::make_shared<const ui::Color>(ui::Color::pattern_image(ui::Image::imageNamed(ThemeLib::kBaseTableImage)));
}

tagSUIConfig Theme0Metrics() {
    // Each metric starts at 0, so one added to the struct without a line here reads as 0 and not
    // as garbage.
    tagSUIConfig c;
    c.fNaviDefHeight = 44;
    c.fNaviBtnDefHeight = 31;
    // A cap is the strip kept unstretched: the first 2 points from the left and the first 30 from
    // the top hold their shape while the bar's background grows.
    c.fNaviBKLeftCap = 2;
    c.fNaviBKTopCap = 30;
    c.fNaviBackBtnLeftCap = 32;
    c.fNaviBackBtnTopCap = 0;
    c.fNaviBackBtnMaxWidth = 150;
    c.fNaviBtnLeftCap = 16;
    c.fNaviBtnTopCap = 16;
    c.fNaviBtnMaxWidth = 150;
    c.fNaviImgBtnDefWidth = 29;
    c.fNaviImgBtnDefHeight = 29;
    c.fTabBarDefHeight = 50;
    c.fTabBarBKLeftCap = 2;
    c.fTabBarBKTopCap = 30;
    c.fImageCellDefHeight = 74;
    c.fLabelBtnHeight = 19;
    c.sLabelBtnInsets = {10, 11, 10, 11};
    c.sAlertInsets = {73, 30, 30, 30};
    c.fBaseTableHeaderDefHeight = 32;
    c.fBarShadowHeight = 4;
    return c;
}

}  // namespace

const fnd::Class& ThemeLib::class_info() {
    static const fnd::Class cls = fnd::Class::make<ThemeLib>("ThemeLib");
    return cls;
}

void ThemeLib::LoadThemeLib(int theme) {
    // Leaves before the first setter, so LoadThemeLib(1) after LoadThemeLib(0) keeps theme 0 in
    // place, and on a new object it leaves zeros, "" and null.
    if (theme != 0) return;
    // All metrics are replaced as one struct, so a value changed earlier through setUIC doesn't
    // survive a reload.
    setUIC(Theme0Metrics());

    setXibOverlayView("OverlayViewController");
    setXibMoreInfoView("MoreInfoViewController");
    setXibHelpInfoView("HelpInfoViewController");
    setXibQNZVNavigationBar("QNZVNavigationBar");
    setXibQNZVTabBar("QNZVTabBar");
    setXibPosterView("PosterViewController");
    setXibRecommendView("RecommendViewController");
    // The nib's name can differ from the property's, as here; search by the string to find the nib
    // and by the property to find its readers.
    setXibChannelView("iPhoneChannelViewController");
    setXibResourceView("ResourceViewController");
    setXibLocalView("iPhoneLocalViewController");
    setXibSearchView("iPhoneSearchViewController");
    setXibMoreView("iPhoneMoreViewController");
    setXibLoginView("iPhoneLoginViewController");
    setXibWifiView("WifiViewController");
    setXibWifiTableViewCell("WifiTableViewCell");
    setXibWebPageView("WebPageViewController");
    setXibSearchDropList("SearchDropList");
    setXibFeedbackView("iPhoneFeedbackViewController");
    setXibChannelListView("ChannelListViewController");
    setXibChannelListCell("ChannelListCell");
    setXibQNZVHostCell("ShareHostCell");
    setXibQNZVHostFileCell("ShareFileCell");
    setXibMovieDetailView("MovieDetailView");
    setXibMovieCommentCell("MovieCommentCell");
    setXibMovieThumbnailCell("MovieThumbnailCell");
    setXibHistoryRecordCell("HistoryRecordCell");
    setXibHistoryView("iPhoneHistoryViewController");

    setImgCheckBoxChecked("check_box_down");
    setImgCheckBoxUnchecked("check_box_normal");
    setImgCircleCheckBoxChecked("checkbox_select");
    setImgCircleCheckBoxUnchecked("checkbox_unselect");
    setImgTableAccessArrow("table_accessory_arrow");
    setImgNaviBK("navi_bk");
    setImgNaviBackBtnNormal("navi_back_normal");
    setImgNaviBackBtnDown("navi_back_pressdown");
    setImgNaviBtnNormal("navi_btn_normal");
    setImgNaviBtnDown("navi_btn_pressdown");
    setImgSearchIcon("search_icon");
    setImgTabBarBK("tab_bar_bk");
    setImgLabelBtnBK("label_btn_bk");
    setImgTabCenterBG("tab_centerbg");
    // Tab images come in pairs, a resting one and an "On" one, so a new tab needs both entries.
    setImgTabHome("tab_home_nor");
    setImgTabChannel("tab_channel_normal");
    // Spelling is part of the lookup key: "tab_resourse_nor" here and "tab_resourseselected" below
    // can change only together with the image's own name.
    setImgTabResource("tab_resourse_nor");
    setImgTabLocal("tab_local_nor");
    setImgTabSetting("tab_setting_nor");
    setImgTabHomeOn("tab_home_selected");
    setImgTabChannelOn("tab_channel_selected");
    setImgTabResourceOn("tab_resourseselected");
    setImgTabLocalOn("tab_local_selected");
    setImgTabSettingOn("tab_setting_selected");
    setImgTabHistory("tab_history_nor");
    setImgTabHistoryOn("tab_history_selected");
    setImgTabSearch("tab_search_nor");
    setImgTabSearchOn("tab_search_selected");
    setImgTabDragBtn("tab_floating_btn");
    setImgTabItemBadge("tab_item_badge");
    setImgAlertViewBK("msg_wnd_bg");
    setImgEnterLoadingBK("main_enter_loading_wnd_bg");
    setImgLoadingAnimateWhite("loading_ani_white");
    setImgLoadingAnimateGray("loading_ani_gray");
    setImgRefreshDefaultArrow("refreshGrayArrow2");
    setImgBtnGoTop("page_category_go_top");
    setImgNoNetworkTip("no_network");
    setImgBtnHistoryNormal("btn_history_normal");
    setImgBtnHistoryDown("btn_history_down");
    setImgLogoAppTitle("logo_app_title");
    setImgBarShadow("menu_shadow");
    setImgBarMaskLayer("menu_mask_layer");
    // Login has a pressed image only, like commit further down; the table holds no entry for a
    // normal state.
    setImgBtnLoginDown("login_btn_on_149");
    setImgBtnSearchNormal("search_btn_inactive_bg");
    setImgBtnSearchDown("search_btn_active_bg");
    setImgBtnAddNormal("btn_add_normal");
    setImgBtnAddDown("btn_add_down");
    setImgBtnAddDisabled("btn_add_disabled");
    setImgBtnRefreshNormal("btn_refresh_normal");
    setImgBtnRefreshDown("btn_refresh_down");
    setImgBtnRefreshDisabled("btn_refresh_disabled");
    setImgBtnHelpNormal("btn_help_normal");
    setImgBtnHelpDown("btn_help_down");
    setImgHostItemBG("host_item_bg");
    setImgHostItemEnable("host_enable");
    setImgHostItemDisable("host_disable");
    // The one image name here that carries its extension.
    setImgHostFileItem("default_poster_230_140.png");
    setImgConnectTip("connecting_tips");
    setImgNoDeviceTip("video_lib_wnd_no_device_tips");
    setImgVipLevelPrefix("vip_");
    setImgNoContentTip("no_content_tip");
    setImgBtnWifiLogDelNormal("wifi_delete_button_normal");
    setImgBtnWifiLogDelDown("wifi_delete_button_down");
    setImgIconResGoods("res_goods_icon");
    setImgIconResGoodsOn("res_goods_icon_on");
    setImgIconResRank("res_rank_icon");
    setImgIconResRankOn("res_rank_icon_on");
    setImgIconResShare("res_share_icon");
    setImgIconResShareOn("res_share_icon_on");
    setImgIconResWifi("res_wifi_icon");
    setImgIconResWifiOn("res_wifi_icon_on");
    // The two Farcel names stand before this one in the header's list; since no call here touches
    // them, values set by hand survive a reload, unlike the rest.
    setImgRatingOne("movie_detail_my_score_star_whole");
    setImgRatingHalf("movie_detail_my_score_star_half");
    setImgRatingZero("movie_detail_my_score_star_none");
    setImgMovieThumbnail("episode_prev_poster");
    setImgShareNormal("movie_detail_share_normal");
    setImgShareHighlighted("movie_detail_share_selected");
    setImgIconClean("history_clean_icon");
    setImgHistoryNoContent("history_no_content");
    setImgIconReplay("history_replay_icon");
    setImgIconContinuePlay("history_continue_play_icon");
    setImgBtnLogoutNormal("btn_logout_normal");
    setImgBtnLogoutDown("btn_logout_down");
    setImgBtnCommitDown("commit_btn_down");

    setClrBaseTableSep(Rgb255(192, 192, 192, 1));
    setClrBaseTableSecText(std::make_shared<const ui::Color>(ui::Color::white()));
    setClrBaseTableBK(BaseTablePattern());
    setClrBaseTableText(Rgb255(128, 128, 128, 1));
    setClrBaseTableTextDisabled(Rgb255(211, 211, 211, 1));
    setClrBaseTableCellSelBK(Rgb255(108, 168, 245, 1));
    // A second call rather than a shared pointer: the two table backgrounds are separate objects,
    // though both tile the same image.
    setClrPlainTableBK(BaseTablePattern());
    setClrLabelBarText(Rgb255(128, 128, 128, 1));
    setClrNaviBtnText(Rgb255(225, 225, 225, 0.95f));
    // The f matters: 186 / 255.f is about 0.73, while 186 / 255 in whole numbers would be 0 and
    // lose the green.
    setClrMoreLinkModules(Rgb(0, 186 / 255.f, 1, 1));
    setClrHistoryReplayDecs(Rgb(147 / 255.f, 175 / 255.f, 85 / 255.f, 1));
    setClrHistoryContinuePlayDecs(Rgb(29 / 255.f, 149 / 255.f, 205 / 255.f, 1));
}
