// Drives the winspool back end from the command line, to run it under wine against a cupsd:
//   winspool_driver list                  one printer name per line (UTF-8)
//   winspool_driver write PRINTER FILE    sends FILE as the RAW job, prints the bytes written
// Exit status 0 on success, 2 on a spooler error (message then sentBytes on stdout), 1 on misuse.

#include "services/tables/platform/win/printer_winspool_adapter.h"

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string utf8(const std::wstring &text)
{
    if (text.empty()) {
        return {};
    }
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

void say(const std::string &line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    const std::wstring command = argc > 1 ? argv[1] : L"";
    try {
        if (command == L"list" && argc == 2) {
            for (const std::wstring &name : PrinterWinspoolAdapter::availablePrinters()) {
                say(utf8(name));
            }
            return 0;
        }
        if (command == L"write" && argc == 4) {
            std::ifstream file(argv[3], std::ios::binary);
            if (!file) {
                return 1;
            }
            const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            say(std::to_string(PrinterWinspoolAdapter::writeRaw(bytes, argv[2])));
            return 0;
        }
    } catch (const PrinterWinspoolError &error) {
        say(error.message());
        say(std::to_string(error.sentBytes()));
        return 2;
    }
    say("usage: winspool_driver list | write PRINTER FILE");
    return 1;
}
