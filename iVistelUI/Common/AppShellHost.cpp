/*
 * Keeps one unowned host pointer for the whole process and forwards the shell calls to it; while
 * no host is set they do nothing or give null.
 */
#include "iVistelUI/Common/AppShellHost.h"

namespace {
AppShellHost* g_host = nullptr;
}

AppShellHost* appShellHost() { return g_host; }
void setAppShellHost(AppShellHost* host) { g_host = host; }

void shellPresentFormSheet(std::shared_ptr<ui::ViewController> controller, bool animated) {
    if (g_host) g_host->presentModalFormSheetWith(std::move(controller), animated);
}

void shellDismissFormSheet(bool animated) {
    if (g_host) g_host->dismissModalFormSheetAnimated(animated);
}

std::shared_ptr<const ThemeLib> shellThemeLib() { return g_host ? g_host->themeLib() : nullptr; }
