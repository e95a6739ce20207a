/*
 * Lists the Windows printers and sends a block of bytes to one of them as a single RAW document.
 * writeRaw() goes through open, start document, start page and write in that order, and records
 * each step in a local RawJob as it succeeds. Its destructor then undoes just the steps that were
 * reached, on return and on a throw alike. Spooler failures leave as PrinterWinspoolError with the
 * Windows error code in the text, or with the count of bytes written when the write falls short.
 */
#include "printer_winspool_adapter.h"

#include <windows.h>
#include <winspool.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {

std::string comCodigo(const char *texto, DWORD codigo) { return std::string(texto) + std::to_string(codigo) + "."; }

std::wstring minusculas(std::wstring text)
{
    if (!text.empty()) {
        CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    }
    return text;
}

// Gives the spooler objects of one job back in the order the spooler expects, on every path.
// A job whose data did not all go through is aborted rather than ended: ending it would let the
// spooler hand a truncated cutting file to the table.
struct RawJob {
    HANDLE printer = nullptr;
    bool opened = false;
    bool documentStarted = false;
    bool pageStarted = false;
    bool truncated = false;

    ~RawJob()
    {
        // AbortPrinter takes the place of both end calls. Otherwise the page ends before its
        // document, and the printer handle is closed last because the calls above still use it.
        if (documentStarted && truncated) {
            AbortPrinter(printer);
        } else {
            if (pageStarted) {
                EndPagePrinter(printer);
            }
            if (documentStarted) {
                EndDocPrinter(printer);
            }
        }
        if (opened) {
            ClosePrinter(printer);
        }
    }
};

} // namespace

std::vector<std::wstring> PrinterWinspoolAdapter::availablePrinters()
{
    constexpr DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD needed = 0;
    DWORD returned = 0;
    // Only asks for the size; its result says nothing more.
    EnumPrintersW(flags, nullptr, 4, nullptr, 0, &needed, &returned);
    if (needed == 0) {
        return {};
    }

    std::vector<BYTE> buffer(needed);
    if (!EnumPrintersW(flags, nullptr, 4, buffer.data(), needed, &needed, &returned)) {
        // Read before the message is built, since later calls may overwrite the thread's last
        // error.
        const DWORD code = GetLastError();
        throw PrinterWinspoolError(comCodigo("Não foi possível listar impressoras do Windows. Código ", code));
    }

    std::vector<std::wstring> names;
    names.reserve(returned);
    // The name pointers lead into the same buffer, so the names are copied out while it is alive.
    const auto *info = reinterpret_cast<const PRINTER_INFO_4W *>(buffer.data());
    for (DWORD i = 0; i < returned; ++i) {
        if (info[i].pPrinterName) {
            names.emplace_back(info[i].pPrinterName);
        }
    }
    // Names that differ only in case compare equal and keep the spooler's order.
    std::stable_sort(names.begin(), names.end(),
                     [](const std::wstring &a, const std::wstring &b) { return minusculas(a) < minusculas(b); });
    return names;
}

long long PrinterWinspoolAdapter::writeRaw(std::string_view bytes, const std::wstring &printerName)
{
    // WritePrinter takes a DWORD length: 4294967296 bytes would be cast to 0. Checked before the
    // printer is opened, so there is nothing to give back.
    if (bytes.size() > std::numeric_limits<DWORD>::max()) {
        throw std::length_error("R01 demasiado grande para um só envio.");
    }

    std::wstring name = printerName;
    std::wstring documentName = L"Brakon R01";
    std::wstring dataType = L"RAW";
    std::vector<BYTE> data(bytes.begin(), bytes.end());
    // Declared after the strings and the data, so it is destroyed first and the job is closed
    // while they still exist.
    RawJob job;

    if (!OpenPrinterW(name.data(), &job.printer, nullptr) || job.printer == nullptr) {
        const DWORD code = GetLastError();
        throw PrinterWinspoolError(comCodigo("Não foi possível abrir a impressora. Código ", code));
    }
    job.opened = true;

    DOC_INFO_1W document{};
    document.pDocName = documentName.data();
    document.pOutputFile = nullptr;
    document.pDatatype = dataType.data();
    if (StartDocPrinterW(job.printer, 1, reinterpret_cast<LPBYTE>(&document)) == 0) {
        const DWORD code = GetLastError();
        throw PrinterWinspoolError(comCodigo("Não foi possível iniciar documento RAW na impressora. Código ", code));
    }
    job.documentStarted = true;

    if (!StartPagePrinter(job.printer)) {
        const DWORD code = GetLastError();
        throw PrinterWinspoolError(comCodigo("Não foi possível iniciar página RAW na impressora. Código ", code));
    }
    job.pageStarted = true;

    // All the bytes in one call: the table expects the file as one stream.
    DWORD written = 0;
    if (!WritePrinter(job.printer, data.data(), static_cast<DWORD>(data.size()), &written)) {
        const DWORD code = GetLastError();
        // Must be set before the throw, because unwinding runs the destructor that reads it.
        job.truncated = true;
        throw PrinterWinspoolError(comCodigo("Falha ao escrever RAW na impressora. Código ", code), written);
    }
    // A call that succeeds can still fall short: 600 written of 1000 aborts the job and reports
    // 600.
    if (written != data.size()) {
        job.truncated = true;
        throw PrinterWinspoolError("Escrita RAW parcial na impressora.", written);
    }
    return written;
}
