#pragma once

#include <QString>

// Certificates of an extra certificate authority the service's certificate may come from (a
// shop's internal CA, the local simulator's throwaway CA). They are added to the trusted CAs
// of the default TLS configuration; verification itself stays on.
inline constexpr char kExtraCaCertsVariable[] = "ZERNA_EXTRA_CA_CERTS";

struct ExtraCaOutcome {
    int added = 0;   // certificates added (already trusted ones not counted)
    QString problem; // empty when the file was read and held certificates
};

// Adds every PEM certificate of the file to the default TLS configuration. A missing,
// unreadable or certificate-less file changes nothing and is described in `problem`.
ExtraCaOutcome addExtraCaCertificates(const QString &pemFile);

// Reads ZERNA_EXTRA_CA_CERTS the first time it is called and adds its certificates; a problem
// is one line on stderr and is otherwise ignored. Later calls do nothing.
void trustExtraCaCertificatesFromEnvironment();
