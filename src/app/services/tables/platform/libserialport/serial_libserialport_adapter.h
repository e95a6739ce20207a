/*
 * Lists serial ports by name or with descriptions, and opens one as a handle that the caller owns.
 */
#pragma once

#include "services/tables/serial_port_adapter.h"

// The serial ports through libserialport.
class LibSerialPortAdapter final : public SerialPortAdapter {
public:
    QStringList listPorts() const override;
    QList<SerialPortInfo> describePorts() const override;
    std::unique_ptr<SerialPortHandle> open(const QString &portName) const override;
};
