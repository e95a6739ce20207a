#include "windows_host.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <dwmapi.h>
#include <objbase.h>

#include <cstdio>
#include <iostream>

namespace windows_host {

namespace {
// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDK headers do not name it.
constexpr DWORD immersiveDarkModeAttribute = 20;
} // namespace

void attachConsole()
{
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        return; // the C runtime picks the inherited handles up itself
    }
    if (!IsDebuggerPresent() || !AllocConsole()) {
        return;
    }
    FILE *stream = nullptr;
    freopen_s(&stream, "CONOUT$", "w", stdout);
    freopen_s(&stream, "CONOUT$", "w", stderr);
    // Keep the C++ streams in step with the reopened C streams.
    std::ios::sync_with_stdio();
    std::cout.clear();
    std::cerr.clear();
}

ComApartment::ComApartment()
{
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    _initialised = SUCCEEDED(hr); // S_FALSE (already initialised) must be balanced too
}

ComApartment::~ComApartment()
{
    if (_initialised) {
        CoUninitialize();
    }
}

void applySystemTheme(void *hwnd)
{
    DWORD light = 1;
    DWORD size = sizeof(light);
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
    if (status != ERROR_SUCCESS) {
        return;
    }
    const BOOL dark = light == 0 ? TRUE : FALSE;
    DwmSetWindowAttribute(static_cast<HWND>(hwnd), immersiveDarkModeAttribute, &dark, sizeof(dark));
}

bool isColorizationChange(const void *msg)
{
    return msg != nullptr && static_cast<const MSG *>(msg)->message == WM_DWMCOLORIZATIONCOLORCHANGED;
}

} // namespace windows_host
