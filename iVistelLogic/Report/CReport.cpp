/*
 * Completes an ad's report URL with play data and client ids and hands it, with any monitor URL,
 * to the report manager. initModule must run before Report, or u1 goes out empty.
 */
#include "iVistelLogic/Report/CReport.h"

#include "iVistelLogic/Kits/QNUrlBuilder.h"
#include "iVistelLogic/Report/ReportManager.h"
#include "manager/dxe_interface.h"
#include "platform/zs_network.h"
#include "platform/zs_url.h"

namespace {
constexpr unsigned kDeviceTextSize = 256;
}

int CReport::initModule() {
    m_peerId = dxe_get_peerid();
    return 0;
}

std::string CReport::BuildReportUrl(const _AdReportInfo& info) const {
    if (info.reportUrl.empty()) return std::string();
    std::string url = info.reportUrl;
    // Each part is joined with "&", so the report URL must already hold a query.
    url += info.clicked == 1 ? "&c=1" : "&c=0";
    url += "&play_len=" + std::to_string(info.playLength);
    char device[kDeviceTextSize] = {};
    char encoded[kDeviceTextSize] = {};
    // If the version cannot be read, encoded stays empty and the URL ends in "&u4=".
    if (zs_get_os_version(device, sizeof device) == 0) zs_url_encode(device, encoded, sizeof encoded);
    url += "&u1=" + m_peerId + "&u2=" + GetAppVersionText() + "&u3=0&u4=" + encoded;
    return url;
}

int CReport::Report(const _AdReportInfo& info) {
    if (!info.reportUrl.empty()) qnzv_report_ad_url(BuildReportUrl(info), REPORT_AD_SERVICE);
    if (!info.monitorUrl.empty()) qnzv_report_ad_url(info.monitorUrl, info.monitorKind);
    return 0;
}
