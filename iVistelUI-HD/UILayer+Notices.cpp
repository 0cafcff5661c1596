// The network, region and update notices of the UI layer: they come with the
// notices' own work; until then the events change nothing.
#include "iVistelUI-HD/UILayer.h"

void UILayer::onNetworkChanged(const fnd::Value&) {}
void UILayer::rspGotAbroadURL(const fnd::Value&) {}
void UILayer::rspGotUpdateVersion(const fnd::Value&) {}
void UILayer::rspCheckAbroadIP(const fnd::Value&) {}
void UILayer::showVersionForceUpdateIfNeed() {}
void UILayer::showAbroadUI() {}
