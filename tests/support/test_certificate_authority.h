#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

// A throwaway certificate authority made with the openssl command line the first time a test asks
// for it, one per test process; it lives in a temporary folder removed at exit. It issues server
// certificates for loopback addresses. Nothing here turns certificate verification off: tests
// trust this CA in-process instead.
class TestCertificateAuthority final {
public:
    struct ServerIdentity {
        QSslCertificate certificate;
        QSslKey key;
    };

    // The process's CA. Aborts the test process when openssl cannot make it.
    static TestCertificateAuthority &instance();

    QSslCertificate certificate() const;

    // A certificate and key for a server at that address (CN and IP subject alternative name).
    ServerIdentity issueServerIdentity(const QHostAddress &address);

    // Adds the CA to QSslConfiguration::defaultConfiguration(), which every later request of
    // this process starts from. Safe to call more than once.
    void trustInProcess() const;

private:
    TestCertificateAuthority();

    QString _directory;
    QByteArray _certificatePem;
    int _issued = 0;
};
