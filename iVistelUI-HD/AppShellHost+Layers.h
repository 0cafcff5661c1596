// The shell's side of the common views' AppShellHost: answers through the
// application delegate's UI and player layers, read at every call, so it
// serves whatever layers the delegate holds at that moment.
#pragma once

// The engine setting that names the region notice clip (a full address);
// without it the clip is kRegionNoticeClipPath on the service's API host.
inline constexpr const char* kRegionNoticeClipSetting = "ui.region_notice_clip";
inline constexpr const char* kRegionNoticeClipPath = "/vistel_demo/vistel_350.flv";

// Registers the host (once; later calls change nothing).
void installAppShellHost();
