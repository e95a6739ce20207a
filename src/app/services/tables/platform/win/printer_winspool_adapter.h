#pragma once

// The Windows print spooler (winspool) for the printer dispatch. Win32 and standard C++ only, so
// it builds with any Windows tool chain and runs in tests under wine; the Qt side converts.

#include <exception>
#include <string>
#include <string_view>
#include <vector>

// A spooler failure. message() is UTF-8 and is the whole text form.
class PrinterWinspoolError final : public std::exception {
public:
    explicit PrinterWinspoolError(std::string message, long long sentBytes = 0)
        : _message(std::move(message))
        , _sentBytes(sentBytes)
    {
    }

    const std::string &message() const { return _message; }
    // Bytes written before the failure; 0 unless the write itself failed.
    long long sentBytes() const { return _sentBytes; }
    const char *what() const noexcept override { return _message.c_str(); }

private:
    std::string _message;
    long long _sentBytes;
};

// No state: every call gets its spooler objects and gives them all back before it returns.
class PrinterWinspoolAdapter final {
public:
    // Local printers and printer connections, sorted on their lower-case names.
    static std::vector<std::wstring> availablePrinters();

    // One RAW document "Brakon R01" with all the bytes in a single WritePrinter call. Returns the
    // bytes written (always all of them when it returns).
    static long long writeRaw(std::string_view bytes, const std::wstring &printerName);
};
