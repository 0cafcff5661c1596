#include "iVistelUI/Common/AppShellHost.h"

namespace {
AppShellHost* g_host = nullptr;
}

AppShellHost* appShellHost() { return g_host; }
void setAppShellHost(AppShellHost* host) { g_host = host; }
