/*
 * Moves the settings into the dialog's fields and back again. On the way in, the interval and the
 * table number become text; on the way out they are parsed, and the opening settings supply what
 * does not parse or has no field here.
 */
#include "screens/config_campos.h"

#include <QLocale>

#include <optional>

namespace {

// Blanks around the number and a leading sign are allowed; nothing else.
std::optional<qint64> parseInteger(const QString &text)
{
    bool ok = false;
    // A number too large for 64 bits also fails, and so comes back as no value.
    const qint64 value = QLocale::c().toLongLong(text.trimmed(), &ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

ConfigCampos ConfigCampos::from(const AppConfig &config)
{
    ConfigCampos c;
    c.servidor = config.servidorHost();
    c.impressoraMesa2 = config.impressoraMesa2();
    c.empresa = config.empresa();
    c.utilizador = config.utilizador();
    c.portaCom = config.portaCom();
    c.intervalo = QString::number(config.intervaloAtualizacao());
    c.mesa = QString::number(config.mesa());
    c.sessao = config.sessao();
    c.baudRate = config.baudRate();
    c.dataBits = config.dataBits();
    c.paridade = config.paridade();
    c.stopBits = config.stopBits();
    c.controleFluxo = config.controleFluxo();
    return c;
}

AppConfig ConfigCampos::construir(const AppConfig &abertura) const
{
    const QString porta = portaCom.trimmed();
    // "12a" as the interval keeps the opening one, while "-5" parses and is passed on, since no
    // range is checked here. The session server has no field, so it is carried over unchanged.
    return AppConfig(AppConfig::Values{
        .mesa = parseInteger(mesa).value_or(abertura.mesa()),
        .servidorSoap = AppConfig::normalizarServidorSoap(servidor),
        .sessao = sessao,
        .servidorSessao = abertura.servidorSessao(),
        .empresa = empresa,
        .utilizador = utilizador,
        .portaCom = porta.isEmpty() ? abertura.portaCom() : porta,
        .impressoraMesa2 = impressoraMesa2.trimmed(),
        .baudRate = baudRate,
        .dataBits = dataBits,
        .paridade = paridade,
        .stopBits = stopBits,
        .intervaloAtualizacao = parseInteger(intervalo).value_or(abertura.intervaloAtualizacao()),
        .controleFluxo = controleFluxo,
    });
}
