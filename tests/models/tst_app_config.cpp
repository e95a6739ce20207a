/*
 * Checks that a default-constructed AppConfig sums up its serial settings as 9600 8N1 and uses the
 * default SOAP endpoint.
 */
#include "models/app_config.h"

#include <QJsonDocument>
#include <QTest>

class TstAppConfig : public QObject {
    Q_OBJECT
private slots:
    void defaults()
    {
        const AppConfig c;
        QCOMPARE(c.serialResumo(), QStringLiteral("9600 8N1"));
        QCOMPARE(c.servidorSoap(), AppConfig::defaultEndpoint());
    }
};

QTEST_GUILESS_MAIN(TstAppConfig)
#include "tst_app_config.moc"
