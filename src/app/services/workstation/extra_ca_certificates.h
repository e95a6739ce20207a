#pragma once

#include <QDateTime>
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

// What a CA file holds, for the settings dialog: its first certificate's subject and expiry, or
// why it cannot be used (the same reasons as addExtraCaCertificates gives).
struct CaFileSummary {
    QString subject;
    QDateTime expiry;
    int certificates = 0;
    bool read = false; // the file was read (it may still hold no certificate)
    QString problem;
};
CaFileSummary describeCaFile(const QString &pemFile);

// Adds the shop's CA file chosen in the settings, if any; a problem goes to the log. Called at
// start, beside the environment variable, and again when the operator chooses another file.
void trustShopCaFromSettings();
