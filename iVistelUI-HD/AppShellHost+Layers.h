// The shell's side of the common views' AppShellHost: answers through the
// application delegate's UI and player layers, read at every call, so it
// serves whatever layers the delegate holds at that moment.
#pragma once

// Registers the host (once; later calls change nothing).
void installAppShellHost();
