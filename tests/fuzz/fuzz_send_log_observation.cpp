// The observation text of a send-log entry (free text or "Resultado=...;Mesa=...;Porta=...;
// Observacao=..."), read as the log screen reads it. The input is taken as UTF-8, as the
// reply reader hands it over.
#include "fuzz_support.h"
#include "models/processo_log.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const ProcessoLog entry = ProcessoLog::comObservacao(1, QStringLiteral("ENVIO"), text, std::nullopt);
    entry.observacaoEstruturada();
    entry.mensagemExibicao();
    entry.resultadoExibicao();
    entry.portaExibicao();
    ProcessoLog::_extrairMensagemDaObservacao(text);
    return 0;
}
