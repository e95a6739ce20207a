// The winspool back end behind the printer adapter interface: converts between Qt and the
// Qt-free spooler binding.

#include "services/tables/platform/win/printer_winspool_adapter.h"
#include "services/tables/printer_adapter.h"

namespace {

PrinterException comoPrinterException(const PrinterWinspoolError &error)
{
    return PrinterException(QString::fromStdString(error.message()), error.sentBytes());
}

class PrinterWinspoolBackend final : public PrinterAdapter {
public:
    QStringList availablePrinters(std::stop_token) const override
    {
        try {
            QStringList names;
            for (const std::wstring &name : PrinterWinspoolAdapter::availablePrinters()) {
                names.append(QString::fromStdWString(name));
            }
            return names;
        } catch (const PrinterWinspoolError &error) {
            throw comoPrinterException(error);
        }
    }

    // The spooler calls cannot be interrupted; the spooler itself bounds them.
    qint64 writeRaw(const QByteArray &bytes, const QString &printerName, std::stop_token) const override
    {
        try {
            return PrinterWinspoolAdapter::writeRaw(
                std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), printerName.toStdWString());
        } catch (const PrinterWinspoolError &error) {
            throw comoPrinterException(error);
        }
    }
};

} // namespace

std::shared_ptr<const PrinterAdapter> createPlatformPrinterAdapter()
{
    return std::make_shared<const PrinterWinspoolBackend>();
}
