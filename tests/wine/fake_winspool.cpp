// A stand-in for winspool.drv, linked instead of it: the spooler faults that neither Windows nor
// wine produce on demand. ZERNA_FAKE_WINSPOOL picks the fault; every spooler call is listed on
// stderr ("calls: ..."), so a test sees the objects given back on each path.

#include <windows.h>
#include <winspool.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// An unset variable gives an empty string, which matches no fault below, so the calls succeed. Any
// other unknown name, such as "ok", does the same.
std::string scenario()
{
    const char *value = std::getenv("ZERNA_FAKE_WINSPOOL");
    return value ? value : "";
}

// Prints from its destructor, which for the static below runs at normal process exit. Each name
// gets a leading space, giving a line such as "calls: OpenPrinterW ClosePrinter".
struct CallLog {
    std::string calls;
    ~CallLog() { std::fprintf(stderr, "calls:%s\n", calls.c_str()); }
    void add(const char *name) { calls += std::string(" ") + name; }
};

// Made by the first spooler call, so a program that makes none prints no "calls:" line.
CallLog &callLog()
{
    static CallLog instance;
    return instance;
}

// Only has to differ from null: the functions here ignore the handle they are given.
HANDLE const kHandle = reinterpret_cast<HANDLE>(0x5150);

// FALSE is 0, so StartDocPrinterW can return this too, as its failure value.
BOOL fail(DWORD code)
{
    SetLastError(code);
    return FALSE;
}

} // namespace

extern "C" {

// Follows the usual two calls: one without a buffer to learn the size, one to fill it. The buffer
// holds the array of structures first and the names they point to behind it.
WINBOOL WINAPI EnumPrintersW(DWORD, LPWSTR, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned)
{
    callLog().add("EnumPrintersW");
    // Unsorted, in mixed case and with an accent, so the caller's sorting has something to do.
    const std::vector<std::wstring> names = scenario() == "enum-empty"
                                                ? std::vector<std::wstring>{}
                                                : std::vector<std::wstring>{L"Zeta", L"alpha", L"Beta", L"Ébano"};
    DWORD total = 0;
    // Counts each structure plus its name and terminator. In a 64-bit build the four names need 4
    // * 24 + 22 * 2 = 140 bytes.
    for (const std::wstring &name : names) {
        total += sizeof(PRINTER_INFO_4W) + static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t));
    }
    *needed = total;
    *returned = 0;
    if (level != 4) {
        return fail(ERROR_INVALID_LEVEL);
    }
    if (buffer == nullptr || size < total) {
        // With no printers the size is 0 and the first call already succeeds, so the caller needs
        // no second one.
        return total == 0 ? TRUE : fail(ERROR_INSUFFICIENT_BUFFER);
    }
    // Comes after the size check, so this fault strikes only the call that brings a large enough
    // buffer.
    if (scenario() == "enum-fails") {
        return fail(ERROR_ACCESS_DENIED);
    }
    auto *info = reinterpret_cast<PRINTER_INFO_4W *>(buffer);
    auto *text = reinterpret_cast<wchar_t *>(buffer + names.size() * sizeof(PRINTER_INFO_4W));
    for (size_t i = 0; i < names.size(); ++i) {
        std::memcpy(text, names[i].c_str(), (names[i].size() + 1) * sizeof(wchar_t));
        info[i] = PRINTER_INFO_4W{text, nullptr, PRINTER_ATTRIBUTE_LOCAL};
        text += names[i].size() + 1;
    }
    *returned = static_cast<DWORD>(names.size());
    return TRUE;
}

// Accepts whatever printer name it is given. "open-null" reports success with a null handle and
// sets no error code.
WINBOOL WINAPI OpenPrinterW(LPWSTR, LPHANDLE handle, LPPRINTER_DEFAULTSW)
{
    callLog().add("OpenPrinterW");
    if (scenario() == "open-fails") {
        return fail(ERROR_INVALID_PRINTER_NAME);
    }
    *handle = scenario() == "open-null" ? nullptr : kHandle;
    return TRUE;
}

DWORD WINAPI StartDocPrinterW(HANDLE, DWORD level, LPBYTE info)
{
    callLog().add("StartDocPrinterW");
    const auto *doc = reinterpret_cast<const DOC_INFO_1W *>(info);
    // Pins down what the driver must pass: level 1, this document name, no output file and the RAW
    // type. Other values fail with ERROR_INVALID_PARAMETER, ahead of the scripted fault.
    if (level != 1 || std::wcscmp(doc->pDocName, L"Brakon R01") != 0 || doc->pOutputFile != nullptr
        || std::wcscmp(doc->pDatatype, L"RAW") != 0) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    if (scenario() == "startdoc-fails") {
        return fail(ERROR_PRINTER_DELETED);
    }
    // A job number; callers only need it to be non-zero.
    return 7;
}

WINBOOL WINAPI StartPagePrinter(HANDLE)
{
    callLog().add("StartPagePrinter");
    return scenario() == "startpage-fails" ? fail(ERROR_NOT_READY) : TRUE;
}

// For 4 bytes, "write-fails" reports 2 written and fails, while "write-partial" reports 3 and
// still returns TRUE, so only the count gives it away.
WINBOOL WINAPI WritePrinter(HANDLE, LPVOID, DWORD size, LPDWORD written)
{
    callLog().add("WritePrinter");
    if (scenario() == "write-fails") {
        *written = size / 2;
        return fail(ERROR_WRITE_FAULT);
    }
    *written = scenario() == "write-partial" ? size - 1 : size;
    return TRUE;
}

WINBOOL WINAPI EndPagePrinter(HANDLE)
{
    callLog().add("EndPagePrinter");
    return TRUE;
}

WINBOOL WINAPI EndDocPrinter(HANDLE)
{
    callLog().add("EndDocPrinter");
    return TRUE;
}

// Succeeds like the two End calls; the name in the log is what tells an aborted job from a
// finished one.
WINBOOL WINAPI AbortPrinter(HANDLE)
{
    callLog().add("AbortPrinter");
    return TRUE;
}

WINBOOL WINAPI ClosePrinter(HANDLE)
{
    callLog().add("ClosePrinter");
    return TRUE;
}

} // extern "C"
