// The download badge and the idle timer of the UI layer: they come with the
// badge polling's own work; until then nothing is counted.
#include "iVistelUI-HD/UILayer.h"

void UILayer::rspUpdateLocalTaskNumber(const fnd::Value&) {}
void UILayer::updateMovieBadgeNumberRepeatly() {}
void UILayer::delayUpdateMovieBadgeNumber() {}
void UILayer::stopUpdateMovieBadgeNumber() {}
