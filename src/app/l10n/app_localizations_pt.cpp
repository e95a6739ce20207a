/*
 * Builds the Portuguese texts that operators read. Many methods hand back one fixed literal; the
 * others put numbers, names, times or states into a sentence, choose singular or plural, leave out
 * parts whose value is absent, or map a queue or job state to its wording. They work from their
 * arguments alone, so no order of calls is needed; the one outside influence is the workstation's
 * time zone, which enters through diaEHora(). Some texts build on shared pieces: unfinishedSend()
 * takes its byte count from sendDetailsBytesOf(), and the printer texts share two macros that name
 * the system.
 */
#include "l10n/app_localizations_pt.h"

// QStringLiteral lays out the UTF-16 text at compile time, so returning it copies no characters.
// The accented letters further down come out right only if the compiler reads this source as
// UTF-8.
QString AppLocalizationsPt::appTitle() const { return QStringLiteral("Zerna"); }
QString AppLocalizationsPt::loginTitle() const { return QStringLiteral("Corte de zerna"); }
QString AppLocalizationsPt::userLabel() const { return QStringLiteral("Utilizador"); }
QString AppLocalizationsPt::passwordLabel() const { return QStringLiteral("Palavra-passe"); }
QString AppLocalizationsPt::rememberPassword() const { return QStringLiteral("Guardar palavra-passe"); }
QString AppLocalizationsPt::loginButton() const { return QStringLiteral("Entrar"); }
// The ending is the one character U+2026, not three full stops; a test or search that compares
// this text needs the same character.
QString AppLocalizationsPt::loggingIn() const { return QStringLiteral("A entrar…"); }
QString AppLocalizationsPt::requiredField() const { return QStringLiteral("Obrigatório"); }
QString AppLocalizationsPt::loginPreferencesError() const
{
    return QStringLiteral("Não foi possível ler ou guardar as preferências de entrada. Tente novamente.");
}
QString AppLocalizationsPt::loginFailed() const
{
    return QStringLiteral("Não foi possível autenticar. Confirme os dados e tente novamente.");
}
QString AppLocalizationsPt::settingsButton() const { return QStringLiteral("Configuração"); }
QString AppLocalizationsPt::settingsSaved() const { return QStringLiteral("Configuração guardada."); }
QString AppLocalizationsPt::passwordStoreUnavailable() const
{
    // Secret Service is the D-Bus interface through which Linux desktops offer their password
    // store; the term is left untranslated so that it can be looked up.
    return QStringLiteral("O cofre de palavras-passe do sistema (Secret Service) não está disponível nesta sessão.");
}
QString AppLocalizationsPt::printServiceUnavailable() const
{
    return QStringLiteral("O serviço de impressão não está disponível.");
}
QString AppLocalizationsPt::loginCauseTimeout() const { return QStringLiteral("O serviço não respondeu a tempo."); }
QString AppLocalizationsPt::loginCauseNoConnection(const QString &host) const
{
    return QStringLiteral("Não foi possível ligar a %1.").arg(host);
}
QString AppLocalizationsPt::loginCauseInterrupted(const QString &host) const
{
    return QStringLiteral("A ligação a %1 foi interrompida antes da resposta.").arg(host);
}
QString AppLocalizationsPt::loginCauseSecureConnection(const QString &host) const
{
    return QStringLiteral("Não foi possível estabelecer uma ligação segura a %1.").arg(host);
}
QString AppLocalizationsPt::loginCauseCertificate(const QString &reason) const
{
    // The reason lands inside parentheses in the middle of the sentence, so it should be a short
    // phrase without a full stop: "expirado" gives "O certificado do serviço não é de confiança
    // (expirado)."
    return QStringLiteral("O certificado do serviço não é de confiança (%1).").arg(reason);
}
QString AppLocalizationsPt::loginCauseRefused() const
{
    return QStringLiteral("O serviço recusou o utilizador ou a palavra-passe.");
}
QString AppLocalizationsPt::loginCauseUnexpectedReply() const
{
    return QStringLiteral("O serviço respondeu de forma inesperada.");
}
QString AppLocalizationsPt::loginCauseBadAddress() const
{
    // The last sentence sends the operator to the place that settingsButton() labels
    // "Configuração"; if that label changes, this text has to change with it.
    return QStringLiteral("O endereço do serviço não é válido. Corrija-o em Configuração.");
}
QString AppLocalizationsPt::loginCausePreferences() const
{
    return QStringLiteral("Não foi possível guardar as preferências neste computador.");
}
// This and the other certificate reasons start in lower case and carry no full stop, which is the
// form that fits between the parentheses of loginCauseCertificate().
QString AppLocalizationsPt::certificateOtherName() const { return QStringLiteral("emitido para outro nome"); }
QString AppLocalizationsPt::certificateUnknownAuthority() const
{
    return QStringLiteral("emitido por uma entidade desconhecida");
}
QString AppLocalizationsPt::certificateExpired() const { return QStringLiteral("expirado"); }
QString AppLocalizationsPt::certificateNotYetValid() const { return QStringLiteral("ainda não válido"); }
QString AppLocalizationsPt::certificateRevoked() const { return QStringLiteral("revogado"); }
QString AppLocalizationsPt::certificateOther() const { return QStringLiteral("não verificável"); }
QString AppLocalizationsPt::passwordStoreUnavailableNotice() const
{
    return QStringLiteral("Sem cofre de palavras-passe: a palavra-passe não será guardada.");
}
QString AppLocalizationsPt::statusLabel() const { return QStringLiteral("Estado"); }
QString AppLocalizationsPt::statusPending() const { return QStringLiteral("Pendentes"); }
QString AppLocalizationsPt::statusCutting() const { return QStringLiteral("Em corte"); }
QString AppLocalizationsPt::statusDone() const { return QStringLiteral("Concluídos"); }
QString AppLocalizationsPt::statusError() const { return QStringLiteral("Erro"); }
QString AppLocalizationsPt::all() const { return QStringLiteral("Todos"); }
QString AppLocalizationsPt::readyOnly() const { return QStringLiteral("Apenas prontos com R01/SVG"); }
QString AppLocalizationsPt::refreshButton() const { return QStringLiteral("Atualizar"); }
QString AppLocalizationsPt::hiddenUnverified(int n) const
{
    // Portuguese inflects "mostrado" with the count, so 1 has its own literal. Zero takes the
    // plural: 0 gives "0 por verificar não mostrados".
    return n == 1 ? QStringLiteral("1 por verificar não mostrado")
                  : QStringLiteral("%1 por verificar não mostrados").arg(n);
}
QString AppLocalizationsPt::refreshing() const { return QStringLiteral("A atualizar"); }
QString AppLocalizationsPt::historyButton() const { return QStringLiteral("Histórico"); }
QString AppLocalizationsPt::logout() const { return QStringLiteral("Sair"); }
QString AppLocalizationsPt::noMaterialsLoaded() const { return QStringLiteral("Não existem materiais carregados"); }
QString AppLocalizationsPt::refreshFailed() const { return QStringLiteral("Não foi possível atualizar."); }
QString AppLocalizationsPt::detailLoadFailed() const
{
    return QStringLiteral("Não foi possível carregar agora. Tente recarregar o processo.");
}
QString AppLocalizationsPt::tabLoadFailed() const
{
    return QStringLiteral("Não foi possível carregar agora. Tente recarregar este separador.");
}
QString AppLocalizationsPt::processingHistory() const { return QStringLiteral("A processar o histórico…"); }
QString AppLocalizationsPt::historyUpdated() const { return QStringLiteral("Histórico atualizado."); }
QString AppLocalizationsPt::operationFailed() const { return QStringLiteral("Não foi possível concluir a operação."); }
QString AppLocalizationsPt::printerNotConfigured() const { return QStringLiteral("Impressora não configurada"); }
QString AppLocalizationsPt::availableProcesses() const { return QStringLiteral("Processos disponíveis"); }
QString AppLocalizationsPt::noProcessesForFilters() const
{
    return QStringLiteral("Não existem processos para os filtros atuais.");
}

QString AppLocalizationsPt::loading() const { return QStringLiteral("A carregar…"); }

QString AppLocalizationsPt::listLoadFailed() const
{
    // "Atualizar" is the label returned by refreshButton(); the two have to be changed together or
    // the operator is told to use a button that is not there.
    return QStringLiteral("Não foi possível carregar a lista. Use Atualizar para tentar de novo.");
}
QString AppLocalizationsPt::columnSelect() const { return QStringLiteral("Sel."); }
QString AppLocalizationsPt::columnProcess() const { return QStringLiteral("Processo"); }
QString AppLocalizationsPt::columnClient() const { return QStringLiteral("Cliente"); }
QString AppLocalizationsPt::columnMaterial() const { return QStringLiteral("Material"); }
QString AppLocalizationsPt::columnSheets() const { return QStringLiteral("Chapas"); }
QString AppLocalizationsPt::columnPieces() const { return QStringLiteral("Peças"); }
QString AppLocalizationsPt::columnStatus() const { return QStringLiteral("Estado"); }
QString AppLocalizationsPt::columnFiles() const { return QStringLiteral("R01/SVG"); }
QString AppLocalizationsPt::columnDate() const { return QStringLiteral("Data"); }
QString AppLocalizationsPt::columnLastError() const { return QStringLiteral("Último erro"); }
QString AppLocalizationsPt::chipReady() const { return QStringLiteral("Pronto"); }
QString AppLocalizationsPt::chipNoR01() const { return QStringLiteral("Sem R01"); }
QString AppLocalizationsPt::chipNoSvg() const { return QStringLiteral("Sem SVG"); }
QString AppLocalizationsPt::chipNoFiles() const { return QStringLiteral("Sem R01/SVG"); }
QString AppLocalizationsPt::cardWaste() const { return QStringLiteral("Desperdício"); }
QString AppLocalizationsPt::chipUnverified() const { return QStringLiteral("Por verificar"); }
QString AppLocalizationsPt::noValue() const { return QStringLiteral("-"); }
QString AppLocalizationsPt::tabDrawing() const { return QStringLiteral("Desenho"); }
QString AppLocalizationsPt::tabPieces() const { return QStringLiteral("Peças"); }
QString AppLocalizationsPt::tabHistory() const { return QStringLiteral("Histórico"); }
QString AppLocalizationsPt::loadingDetails() const { return QStringLiteral("A processar os detalhes…"); }
QString AppLocalizationsPt::selectProcessHint() const
{
    return QStringLiteral("Selecione um processo para consultar os detalhes.");
}
QString AppLocalizationsPt::loadingR01() const { return QStringLiteral("A carregar R01…"); }
QString AppLocalizationsPt::reloadR01() const { return QStringLiteral("Recarregar R01"); }
QString AppLocalizationsPt::loadingHistory() const { return QStringLiteral("A carregar o histórico…"); }
QString AppLocalizationsPt::reloadHistory() const { return QStringLiteral("Recarregar o histórico"); }
QString AppLocalizationsPt::placedPieces() const { return QStringLiteral("Colocadas"); }
QString AppLocalizationsPt::notPlacedPieces() const { return QStringLiteral("Não colocadas"); }
QString AppLocalizationsPt::columnPosition() const { return QStringLiteral("Pos."); }
QString AppLocalizationsPt::columnOrder() const { return QStringLiteral("Pedido"); }
QString AppLocalizationsPt::columnWidth() const { return QStringLiteral("Largura"); }
QString AppLocalizationsPt::columnHeight() const { return QStringLiteral("Altura"); }
QString AppLocalizationsPt::columnSheet() const { return QStringLiteral("Chapa"); }
QString AppLocalizationsPt::columnRotated() const { return QStringLiteral("Rodada"); }
QString AppLocalizationsPt::columnPlaced() const { return QStringLiteral("Colocada"); }
QString AppLocalizationsPt::columnReason() const { return QStringLiteral("Motivo"); }
QString AppLocalizationsPt::yes() const { return QStringLiteral("Sim"); }
QString AppLocalizationsPt::no() const { return QStringLiteral("Não"); }
QString AppLocalizationsPt::r01Name() const { return QStringLiteral("Nome"); }
QString AppLocalizationsPt::r01Size() const { return QStringLiteral("Tamanho"); }
QString AppLocalizationsPt::stxBlocks() const { return QStringLiteral("Blocos STX"); }
QString AppLocalizationsPt::etxBlocks() const { return QStringLiteral("Blocos ETX"); }
QString AppLocalizationsPt::r01NotAvailable() const { return QStringLiteral("R01 não disponível"); }
QString AppLocalizationsPt::noR01() const { return QStringLiteral("Este processo ainda não tem R01."); }
QString AppLocalizationsPt::noSendLog() const
{
    return QStringLiteral("Não existe histórico registado para este processo.");
}
QString AppLocalizationsPt::columnDateTime() const { return QStringLiteral("Data/hora"); }
QString AppLocalizationsPt::columnAction() const { return QStringLiteral("Ação"); }
QString AppLocalizationsPt::columnResult() const { return QStringLiteral("Resultado"); }
QString AppLocalizationsPt::columnPortPrinter() const { return QStringLiteral("Porta/impressora"); }
QString AppLocalizationsPt::columnMessage() const { return QStringLiteral("Mensagem de erro/observação"); }
QString AppLocalizationsPt::reload() const { return QStringLiteral("Recarregar"); }
QString AppLocalizationsPt::enlargeCut() const { return QStringLiteral("Ampliar corte"); }
QString AppLocalizationsPt::splitView() const { return QStringLiteral("Vista dividida"); }
QString AppLocalizationsPt::changeStatus() const { return QStringLiteral("Alterar estado"); }
QString AppLocalizationsPt::changeStatusUnavailable() const
{
    return QStringLiteral("O serviço ainda não disponibiliza a alteração de estado.");
}
QString AppLocalizationsPt::sendToTable() const { return QStringLiteral("Enviar para a mesa"); }
QString AppLocalizationsPt::sending() const { return QStringLiteral("A enviar…"); }
QString AppLocalizationsPt::sendingToPrintQueue() const { return QStringLiteral("A enviar para a fila de impressão…"); }
QString AppLocalizationsPt::noSvg() const { return QStringLiteral("Este processo ainda não tem SVG."); }
QString AppLocalizationsPt::r01Valid() const { return QStringLiteral("R01 válido"); }
QString AppLocalizationsPt::r01Invalid() const
{
    return QStringLiteral("R01 inválido: faltam os delimitadores STX/ETX.");
}
QString AppLocalizationsPt::selectProcessBeforeSend() const
{
    return QStringLiteral("Selecione um processo antes de enviar.");
}
QString AppLocalizationsPt::loadDetailsBeforeSend() const
{
    return QStringLiteral("Carregue os detalhes do processo antes de enviar.");
}
QString AppLocalizationsPt::noR01ForSend() const
{
    return QStringLiteral("Este processo ainda não tem R01 para envio.");
}
QString AppLocalizationsPt::table2NotConfigured() const
{
    // Has the same shape as table2Printer(), with the missing configuration in place of the
    // printer's name. Keep the two openings alike when either is reworded.
    return QStringLiteral("Mesa 2 — impressora não configurada");
}
// Lower case and feminine, so it agrees with both "porta" and "impressora" and can stand where
// tableConfiguration() expects a name, as in "Mesa 2: não configurada".
QString AppLocalizationsPt::notConfigured() const { return QStringLiteral("não configurada"); }
QString AppLocalizationsPt::serialSendFailed() const
{
    return QStringLiteral("Não foi possível enviar pela porta configurada. Verifique a ligação à máquina.");
}
// The printer texts name the system that keeps the printers: Windows there, "o sistema" elsewhere.
#if defined(Q_OS_WIN)
#define ZERNA_NO_SISTEMA "no Windows"
// The two macros differ in the preposition: "no" fits after "disponível", "do" fits after
// "Impressoras". Both branches must define both names, or the texts below stop compiling on one of
// the systems.
#define ZERNA_DO_SISTEMA "do Windows"
#else
// These have to stay macros that expand to plain string literals. They are pasted between other
// literals inside QStringLiteral, where the compiler joins neighbouring literals into one; a
// constant or a function call could not be joined that way.
#define ZERNA_NO_SISTEMA "no sistema"
#define ZERNA_DO_SISTEMA "do sistema"
#endif
QString AppLocalizationsPt::printerSendFailed() const
{
    // The space before the macro and the full stop after it belong to the neighbouring literals,
    // so the macro holds the words alone. On Windows the sentence ends "ligada e disponível no
    // Windows.", elsewhere "ligada e disponível no sistema."
    return QStringLiteral("Não foi possível enviar para a impressora. Verifique se está configurada, ligada e "
                          "disponível " ZERNA_NO_SISTEMA ".");
}
QString AppLocalizationsPt::sendCompleted() const { return QStringLiteral("Envio concluído"); }
QString AppLocalizationsPt::sendFailed() const { return QStringLiteral("Falha no envio"); }
QString AppLocalizationsPt::sendLogNotRegistered() const
{
    return QStringLiteral("O envio terminou, mas não foi possível registar o histórico agora.");
}
QString AppLocalizationsPt::sendKeptOnStation() const
{
    return QStringLiteral("O envio ficou guardado neste posto e será registado quando o serviço responder.");
}
QString AppLocalizationsPt::pendingSends(int count) const
{
    // Only a count of 1 is singular; 0 gives "0 envios por registar", so a caller that wants no
    // text for an empty journal has to test the count itself.
    return count == 1 ? QStringLiteral("1 envio por registar") : QStringLiteral("%1 envios por registar").arg(count);
}
QString AppLocalizationsPt::stationSendsTitle() const { return QStringLiteral("Envios deste posto"); }
QString AppLocalizationsPt::registerNow() const { return QStringLiteral("Registar agora"); }
QString AppLocalizationsPt::allTables() const { return QStringLiteral("Todas as mesas"); }
// Gives one of three shapes. With 3 registered and 0 waiting: "3 registados." With 3 registered, 2
// waiting and a blank reason: "3 registados, 2 à espera." With the reason "O serviço não
// respondeu.": "3 registados, 2 à espera: o serviço não respondeu."
QString AppLocalizationsPt::registerNowOutcome(int registados, int aEspera, const QString &motivo) const
{
    QString texto = registados == 1 ? QStringLiteral("1 registado") : QStringLiteral("%1 registados").arg(registados);
    // With nothing left waiting there is nothing to explain, so a reason passed in is dropped.
    if (aEspera == 0) {
        return texto + QLatin1Char('.');
    }
    // "à espera" reads the same for one send or several, so this part needs no singular form,
    // unlike the count of registered sends before it.
    texto += QStringLiteral(", %1 à espera").arg(aEspera);
    // Trimming comes before the empty test, so a reason made of spaces counts as no reason. It
    // also makes the first character a real letter or digit sign rather than a space when its case
    // is changed below, and the early return keeps porque[0] from indexing an empty string.
    QString porque = motivo.trimmed();
    if (porque.isEmpty()) {
        return texto + QLatin1Char('.');
    }
    // The reason continues the sentence.
    porque[0] = porque[0].toLower();
    // The reason may be a whole sentence with its own full stop or a bare phrase; this ends both
    // with one: "Sem rede" and "Sem rede." each give "sem rede."
    if (!porque.endsWith(QLatin1Char('.'))) {
        porque += QLatin1Char('.');
    }
    return texto + QStringLiteral(": ") + porque;
}
QString AppLocalizationsPt::serviceNoReply() const { return QStringLiteral("O serviço não respondeu."); }
QString AppLocalizationsPt::sendOfProcess(qint64 processo, int mesa) const
{
    // Chained arg() calls fill the lowest-numbered marker still left, so the order of the calls
    // must follow the numbers: process 512 on table 2 gives "Processo 512 — Mesa 2". Plain %1, as
    // opposed to %L1, also keeps a large process number free of digit grouping.
    return QStringLiteral("Processo %1 — Mesa %2").arg(processo).arg(mesa);
}
QString AppLocalizationsPt::sendDetails() const { return QStringLiteral("Detalhes"); }
QString AppLocalizationsPt::sendDetailsPort() const { return QStringLiteral("Porta"); }
QString AppLocalizationsPt::sendDetailsPrinter() const { return QStringLiteral("Impressora"); }
QString AppLocalizationsPt::sendDetailsBytes() const { return QStringLiteral("Bytes enviados"); }
QString AppLocalizationsPt::sendDetailsBytesOf(std::optional<qint64> enviados, qint64 total) const
{
    // The test is whether a count is present, not whether it is above zero: 0 gives "0 de 4096",
    // while an absent count gives "? de 4096". The count is turned into a string first because
    // both sides of the conditional must have one type. unfinishedSend() reuses this text.
    return QStringLiteral("%1 de %2").arg(enviados ? QString::number(*enviados) : QStringLiteral("?")).arg(total);
}
QString AppLocalizationsPt::sendDetailsRegistered() const { return QStringLiteral("Mensagem registada"); }
QString AppLocalizationsPt::sendDetailsToRegister() const { return QStringLiteral("Mensagem a registar"); }
QString AppLocalizationsPt::sendDetailsRegistrationError() const { return QStringLiteral("Erro ao registar"); }
QString AppLocalizationsPt::tableBusy(int mesa) const
{
    return QStringLiteral("A Mesa %1 está a receber outro envio. Aguarde que termine.").arg(mesa);
}
QString AppLocalizationsPt::tableBusyButton(int mesa, qint64 processo) const
{
    // The table comes first here, the reverse of sendOfProcess(), and the arguments follow suit:
    // table 1 and process 512 give "Mesa 1 — a enviar o processo 512…". Both are integers, so
    // swapping them would still compile.
    return QStringLiteral("Mesa %1 — a enviar o processo %2…").arg(mesa).arg(processo);
}
QString AppLocalizationsPt::processListedOnTable(int mesa) const
{
    return QStringLiteral("Este processo está listado na Mesa %1.").arg(mesa);
}
QString AppLocalizationsPt::stopSend() const { return QStringLiteral("Parar envio"); }
QString AppLocalizationsPt::sendStoppedByOperator() const
{
    return QStringLiteral("Envio interrompido pelo operador.");
}
QString AppLocalizationsPt::registrationTimedOut() const
{
    return QStringLiteral("Tempo limite excedido ao registar o envio.");
}
QString AppLocalizationsPt::journalClosed() const { return QStringLiteral("O registo local de envios terminou."); }
QString AppLocalizationsPt::journalKeepsOutcome() const
{
    // The two literals are joined at compile time with nothing between them; the space that
    // separates the words is the one at the end of the first.
    return QStringLiteral("O registo local de envios não conseguiu guardar o resultado; o envio será registado quando "
                          "voltar a funcionar.");
}
QString AppLocalizationsPt::sendNotInJournal() const { return QStringLiteral("O envio não está no registo local."); }
QString AppLocalizationsPt::noSessionOfSender() const
{
    return QStringLiteral("Sem sessão do utilizador que fez o envio.");
}
QString AppLocalizationsPt::olderSendsPending() const
{
    return QStringLiteral("Há envios anteriores deste processo por registar.");
}
QString AppLocalizationsPt::tableNumber(int mesa) const { return QStringLiteral("Mesa %1").arg(mesa); }
QString AppLocalizationsPt::columnTable() const { return QStringLiteral("Mesa"); }
QString AppLocalizationsPt::columnFile() const { return QStringLiteral("Ficheiro"); }
QString AppLocalizationsPt::columnBytes() const { return QStringLiteral("Bytes"); }
QString AppLocalizationsPt::columnRegistration() const { return QStringLiteral("Registo"); }
QString AppLocalizationsPt::sendRegistered() const { return QStringLiteral("Registado"); }
QString AppLocalizationsPt::columnLastAttempt() const { return QStringLiteral("Última tentativa"); }
QString AppLocalizationsPt::sendNotRegistered() const { return QStringLiteral("Por registar"); }
QString AppLocalizationsPt::sendRunning() const { return QStringLiteral("Em envio"); }
QString AppLocalizationsPt::journalUnavailable(const QString &reason) const
{
    // The reason is appended as it comes and closes the text: no full stop is added, so the
    // punctuation is up to whoever supplies it.
    return QStringLiteral("O registo local de envios não está disponível: ") + reason;
}
QString AppLocalizationsPt::ok() const { return QStringLiteral("OK"); }
QString AppLocalizationsPt::drawingUnreadable() const
{
    return QStringLiteral("Não foi possível interpretar o desenho desta chapa.");
}
QString AppLocalizationsPt::tableHistoryTitle(int mesa) const
{
    return QStringLiteral("Histórico da Mesa %1").arg(mesa);
}
QString AppLocalizationsPt::columnDestination() const { return QStringLiteral("Destino"); }
QString AppLocalizationsPt::noTableHistory() const
{
    return QStringLiteral("Não existem eventos no histórico da mesa.");
}
QString AppLocalizationsPt::configTitle() const { return QStringLiteral("Configuração local"); }
QString AppLocalizationsPt::serverLabel() const { return QStringLiteral("Servidor do serviço"); }
QString AppLocalizationsPt::printerLabel() const { return QStringLiteral("Impressora da Mesa 2"); }
QString AppLocalizationsPt::printerHint() const { return QStringLiteral("Nome da impressora " ZERNA_NO_SISTEMA); }
QString AppLocalizationsPt::companyLabel() const { return QStringLiteral("Empresa"); }
QString AppLocalizationsPt::portLabel() const { return QStringLiteral("Porta"); }
// The unit is part of the label: "(s)" tells the operator that the number is in seconds, so the
// field beside it has to hold seconds too.
QString AppLocalizationsPt::refreshIntervalLabel() const { return QStringLiteral("Intervalo de atualização (s)"); }
QString AppLocalizationsPt::baudRateLabel() const { return QStringLiteral("Velocidade (baud)"); }
QString AppLocalizationsPt::dataBitsLabel() const { return QStringLiteral("Bits de dados"); }
QString AppLocalizationsPt::parityLabel() const { return QStringLiteral("Paridade"); }
QString AppLocalizationsPt::stopBitsLabel() const { return QStringLiteral("Bits de paragem"); }
QString AppLocalizationsPt::flowControlLabel() const { return QStringLiteral("Controlo de fluxo"); }
QString AppLocalizationsPt::parityNone() const { return QStringLiteral("Nenhuma"); }
QString AppLocalizationsPt::shopCaLabel() const { return QStringLiteral("Autoridade de certificação da loja (PEM)"); }
QString AppLocalizationsPt::shopCaNone() const { return QStringLiteral("Nenhuma: só as autoridades do sistema"); }
QString AppLocalizationsPt::chooseFile() const { return QStringLiteral("Escolher ficheiro"); }
QString AppLocalizationsPt::removeFile() const { return QStringLiteral("Remover"); }
QString AppLocalizationsPt::shopCaChooseTitle() const { return QStringLiteral("Escolher o certificado da loja"); }
QString AppLocalizationsPt::shopCaIssuedTo(const QString &subject, const QString &expiry) const
{
    // The two-string form of arg() replaces both markers in one pass. With chained calls, a
    // certificate subject that happened to contain "%2" would have that text replaced by the
    // expiry date. The date arrives already formatted and is inserted unchanged.
    return QStringLiteral("Emitido para %1, válido até %2.").arg(subject, expiry);
}
QString AppLocalizationsPt::shopCaExpired(const QString &subject, const QString &expiry) const
{
    // Takes the same arguments in the same order as shopCaIssuedTo(). Nothing here compares the
    // date with today, so the caller decides which of the two sentences applies.
    return QStringLiteral("Emitido para %1, expirou a %2.").arg(subject, expiry);
}
QString AppLocalizationsPt::shopCaNoCertificate() const
{
    return QStringLiteral("O ficheiro não contém nenhum certificado PEM.");
}
QString AppLocalizationsPt::shopCaUnreadable() const { return QStringLiteral("Não foi possível ler o ficheiro."); }
QString AppLocalizationsPt::parityEven() const { return QStringLiteral("Par"); }
QString AppLocalizationsPt::parityOdd() const { return QStringLiteral("Ímpar"); }
QString AppLocalizationsPt::listPrinters() const { return QStringLiteral("Listar impressoras"); }
QString AppLocalizationsPt::listPorts() const { return QStringLiteral("Listar portas"); }
QString AppLocalizationsPt::cancel() const { return QStringLiteral("Cancelar"); }
QString AppLocalizationsPt::save() const { return QStringLiteral("Guardar"); }
QString AppLocalizationsPt::close() const { return QStringLiteral("Fechar"); }
QString AppLocalizationsPt::availablePortsTitle() const { return QStringLiteral("Portas disponíveis"); }
QString AppLocalizationsPt::noPortsFound() const
{
    return QStringLiteral("Não foi encontrada nenhuma porta disponível.");
}
// Despite the method's name, the title reads "Impressoras do Windows" on Windows alone; other
// systems get "Impressoras do sistema".
QString AppLocalizationsPt::windowsPrintersTitle() const { return QStringLiteral("Impressoras " ZERNA_DO_SISTEMA); }
QString AppLocalizationsPt::printersListFailed() const
{
    return QStringLiteral("Não foi possível listar as impressoras.");
}
QString AppLocalizationsPt::noPrintersFound() const
{
    return QStringLiteral("Não foi encontrada nenhuma impressora instalada.");
}
QString AppLocalizationsPt::selectPrinterTitle() const { return QStringLiteral("Selecionar impressora"); }
QString AppLocalizationsPt::selectPortTitle() const { return QStringLiteral("Selecionar porta"); }

// Integers are written in plain decimal: no grouping, whatever the locale.
QString AppLocalizationsPt::table1Com(const QString &port) const
{
    return QStringLiteral("Mesa 1 — porta %1").arg(port);
}

QString AppLocalizationsPt::table2Printer(const QString &printer) const
{
    return QStringLiteral("Mesa 2 — impressora %1").arg(printer);
}

QString AppLocalizationsPt::chooseDestinationTable(qint64 processo) const
{
    // Converting the number beforehand writes it in plain decimal: 12345 stays "12345", with no
    // separator.
    return QStringLiteral("Escolha a mesa de destino para o processo %1.").arg(QString::number(processo));
}

QString AppLocalizationsPt::tableConfiguration(const QString &port, const QString &serial, const QString &printer) const
{
    // The three values are joined with + instead of going through markers, so a percent sign in a
    // printer's name stays as it is. Port "COM3", serial "9600 8N1" and printer "Corte" give "Mesa
    // 1: COM3 | 9600 8N1    Mesa 2: Corte"; the four spaces separate the two tables.
    return QStringLiteral("Mesa 1: ") + port + QStringLiteral(" | ") + serial + QStringLiteral("    Mesa 2: ")
           + printer;
}

QString AppLocalizationsPt::bytesValue(qint64 bytes) const { return QString::number(bytes) + QStringLiteral(" bytes"); }

QString AppLocalizationsPt::selectedMaterials(qint64 count) const
{
    return QString::number(count) + QStringLiteral(" materiais");
}

QString AppLocalizationsPt::materialFilter(const QString &summary) const
{
    return QStringLiteral("Material: ") + summary;
}

QString AppLocalizationsPt::sheetNumber(qint64 chapa) const
{
    return QStringLiteral("Chapa ") + QString::number(chapa);
}

QString AppLocalizationsPt::staleData(const QDateTime &guardadoEm) const
{
    // The hour is written in the time zone that the value already carries, so a local time has to
    // be passed for a local hour to appear; diaEHora() below does convert. The day is not shown:
    // 18/12 at 10:33 gives "Dados guardados às 10:33; o serviço não respondeu."
    return QStringLiteral("Dados guardados às ") + guardadoEm.toString(QStringLiteral("HH:mm"))
           + QStringLiteral("; o serviço não respondeu.");
}

QString AppLocalizationsPt::serialSendSuccess(const QString &port) const
{
    return QStringLiteral("R01 enviado para a Mesa 1 através da porta ") + port + QLatin1Char('.');
}

QString AppLocalizationsPt::printerSendSuccess(const QString &printer) const
{
    // The wording says that the file went to the print queue, not that the table has it: what
    // becomes of the job afterwards is told by jobState().
    return QStringLiteral("R01 enviado para a fila de impressão da Mesa 2 através de ") + printer + QLatin1Char('.');
}

// Starts with the bytes and adds the rate and the time left when they are given. 512 of 4096
// bytes, 960.4 bytes per second and 75 seconds left give "512 / 4096 bytes · 960 B/s · faltam 1
// min 15 s"; with neither estimate the text stops at "512 / 4096 bytes".
QString AppLocalizationsPt::sendProgress(qint64 onLine, qint64 total, std::optional<double> bytesPerSecond,
                                         std::optional<qint64> secondsLeft) const
{
    // The middle dot with a space on both sides. It is put in front of each optional part, never
    // after one, so leaving a part out cannot leave a stray dot at the end.
    const QString separador = QStringLiteral(" \u00B7 ");
    QString texto = QString::number(onLine) + QStringLiteral(" / ") + QString::number(total) + QStringLiteral(" bytes");
    // This asks whether a rate is known, not whether it is above zero: a known rate of 0.0 is
    // shown as "0 B/s". Rounding to a whole number keeps decimals out of the text.
    if (bytesPerSecond) {
        texto += separador + QString::number(qRound64(*bytesPerSecond)) + QStringLiteral(" B/s");
    }
    // Unlike the rate, a known value of zero is left out, and so is a negative one; "faltam 0 s"
    // is therefore not shown while the last bytes are still being handled.
    if (secondsLeft && *secondsLeft > 0) {
        // Minutes are the largest unit, so long sends are not broken into hours: 3700 seconds give
        // 61 and 40, shown as "faltam 61 min 40 s".
        const qint64 minutos = *secondsLeft / 60;
        const qint64 segundos = *secondsLeft % 60;
        texto += separador + QStringLiteral("faltam ");
        // Below a minute the minutes are dropped, so 45 gives "faltam 45 s". The seconds are
        // written even when they are zero: 120 gives "faltam 2 min 0 s".
        if (minutos > 0) {
            texto += QString::number(minutos) + QStringLiteral(" min ");
        }
        texto += QString::number(segundos) + QStringLiteral(" s");
    }
    return texto;
}
QString AppLocalizationsPt::aboutTitle() const { return QStringLiteral("Acerca de Zerna"); }
QString AppLocalizationsPt::aboutVersion() const { return QStringLiteral("Versão"); }
QString AppLocalizationsPt::aboutBuildDate() const { return QStringLiteral("Data de compilação"); }
QString AppLocalizationsPt::aboutQtVersion() const { return QStringLiteral("Versão do Qt"); }
QString AppLocalizationsPt::aboutServiceAddress() const { return QStringLiteral("Endereço do serviço"); }
QString AppLocalizationsPt::aboutSettingsFile() const { return QStringLiteral("Definições"); }
QString AppLocalizationsPt::aboutJournalFile() const { return QStringLiteral("Envios guardados neste posto"); }
QString AppLocalizationsPt::aboutLogFile() const { return QStringLiteral("Ficheiro de diagnóstico"); }
QString AppLocalizationsPt::aboutOpenFolder() const { return QStringLiteral("Abrir pasta"); }
QString AppLocalizationsPt::aboutOpenFolderFailed() const
{
    return QStringLiteral("Não foi possível abrir a pasta. Pode copiar o caminho:");
}
QString AppLocalizationsPt::copy() const { return QStringLiteral("Copiar"); }

namespace {

// "18/12 às 10:33", in the workstation's time.
QString diaEHora(const QDateTime &quando)
{
    // Converted once, before the day and the hour are taken, so that both come from the same local
    // moment. In a zone one hour ahead of UTC, 18/12 at 23:30 UTC becomes "19/12 às 00:30";
    // converting the hour alone would show the wrong day.
    const QDateTime local = quando.toLocalTime();
    // " às " stays outside the format patterns because toString() would read its "s" as the
    // seconds. Case matters in the patterns as well: MM is the month and mm the minutes. The year
    // is not written.
    return local.toString(QStringLiteral("dd/MM")) + QStringLiteral(" às ") + local.toString(QStringLiteral("HH:mm"));
}

} // namespace

QString AppLocalizationsPt::sendStoppedAtSessionEnd() const
{
    return QStringLiteral("Envio interrompido pelo fim da sessão.");
}
QString AppLocalizationsPt::quitDuringSendTitle() const { return QStringLiteral("Envio em curso"); }
QString AppLocalizationsPt::quitDuringSend(int mesa, qint64 processo, std::optional<int> percent) const
{
    // Without a percentage the comma and the figure disappear together, while a known 0 is still
    // shown as "0 %". The last percent sign has no digit after it, so arg() does not take it for a
    // marker and it stays in the text: process 512 at 40 gives "processo 512, 40 %".
    const QString onde = percent ? QStringLiteral("processo %1, %2 %").arg(processo).arg(*percent)
                                 : QStringLiteral("processo %1").arg(processo);
    // The table fills %1 and the fragment built above goes into the parentheses at %2, giving "…
    // um envio para a Mesa 1 (processo 512, 40 %)."
    return QStringLiteral(
               "Está a decorrer um envio para a Mesa %1 (%2). Se sair agora, o envio é interrompido e a mesa "
               "pode ficar com parte do ficheiro.")
        .arg(mesa)
        .arg(onde);
}
QString AppLocalizationsPt::continueSend() const { return QStringLiteral("Continuar o envio"); }
QString AppLocalizationsPt::stopSendAndQuit() const { return QStringLiteral("Parar o envio e sair"); }
QString AppLocalizationsPt::logoutRefusedWhileSending() const
{
    // "sair" echoes the label of logout(), and "pare o envio" that of stopSend(); keep the verbs
    // in step if those labels change.
    return QStringLiteral("Não é possível sair durante um envio. Aguarde que termine ou pare o envio.");
}
QString AppLocalizationsPt::sendStopped() const { return QStringLiteral("Envio parado"); }
QString AppLocalizationsPt::sendStoppedHeadline() const
{
    return QStringLiteral("O envio foi parado antes de terminar.");
}
QString AppLocalizationsPt::portBusyHeadline(const QString &port) const
{
    return QStringLiteral("A porta %1 está a ser usada por outro programa. Feche esse programa e volte a enviar.")
        .arg(port);
}
QString AppLocalizationsPt::serialTimeLimitHeadline() const
{
    return QStringLiteral("O envio pela porta excedeu o tempo limite. Verifique a ligação à máquina.");
}
QString AppLocalizationsPt::printerTimeLimitHeadline() const
{
    return QStringLiteral("A impressora não aceitou o envio dentro do tempo limite. Verifique se está ligada e "
                          "disponível.");
}
QString AppLocalizationsPt::partialSend(qint64 enviados, qint64 total) const
{
    // Takes a plain number, so the caller must know how many bytes got through; where the count
    // may be unknown, sendDetailsBytesOf() can write "?" instead. For 1024 of 4096 the text is
    // "Chegaram à porta 1024 de 4096 bytes."
    return QStringLiteral("Chegaram à porta %1 de %2 bytes.").arg(enviados).arg(total);
}
QString AppLocalizationsPt::partialFileInstruction() const
{
    return QStringLiteral(
        "A mesa pode ter recebido parte do ficheiro: não corte esse programa; volte a enviar o processo.");
}
QString AppLocalizationsPt::unfinishedSendsTitle(int count) const
{
    // Noun and verb both change with the count, so the singular is a whole sentence of its own and
    // spells out "Um"; 2 gives "2 envios não terminaram".
    return count == 1 ? QStringLiteral("Um envio não terminou") : QStringLiteral("%1 envios não terminaram").arg(count);
}
QString AppLocalizationsPt::unfinishedSend(qint64 processo, int mesa, const QDateTime &inicio,
                                           std::optional<qint64> enviados, qint64 total, bool interrompido) const
{
    // Tells two endings apart: with interrompido true the program ended while the send was under
    // way, otherwise the send is described as stopped when the program ended.
    const QString como = interrompido ? QStringLiteral("o programa terminou durante o envio")
                                      : QStringLiteral("parado quando o programa terminou");
    // Two numeric calls fill %1 and %2, then one call with three strings fills %3 to %5 in a
    // single pass. Process 512 on table 1, started on 18/12 at 10:33, interrupted with 1024 of
    // 4096 bytes, gives "Processo 512 — Mesa 1, iniciado em 18/12 às 10:33: o programa terminou
    // durante o envio; bytes que chegaram à mesa: 1024 de 4096."
    return QStringLiteral("Processo %1 — Mesa %2, iniciado em %3: %4; bytes que chegaram à mesa: %5.")
        .arg(processo)
        .arg(mesa)
        .arg(diaEHora(inicio), como, sendDetailsBytesOf(enviados, total));
}
QString AppLocalizationsPt::acknowledge() const { return QStringLiteral("Entendido"); }
QString AppLocalizationsPt::alreadySent(int mesa, const std::optional<QDateTime> &quando,
                                        const QString &utilizador) const
{
    // The sentence is left open here and gets its full stop at the return, so that the date and
    // the user can be added independently. With both it ends "para a Mesa 2 em 18/12 às 10:33 por
    // op1."; with neither, "para a Mesa 2."
    QString texto = QStringLiteral("Este processo já foi enviado para a Mesa %1").arg(mesa);
    if (quando) {
        texto += QStringLiteral(" em ") + diaEHora(*quando);
    }
    // An empty string stands for an unknown user, where the date uses an absent optional. Without
    // the test the sentence would break off after "por".
    if (!utilizador.isEmpty()) {
        texto += QStringLiteral(" por ") + utilizador;
    }
    return texto + QLatin1Char('.');
}
QString AppLocalizationsPt::sendAgainToTable(int mesa) const
{
    return QStringLiteral("Enviar novamente para a Mesa %1").arg(mesa);
}

QString AppLocalizationsPt::queueState(EstadoFila::Situacao situacao) const
{
    // There is no default label on purpose of the check it allows: compilers that warn about
    // unhandled enumerators can then point here when a state is added to Situacao.
    switch (situacao) {
    case EstadoFila::Situacao::Pronta:
        return QStringLiteral("Fila pronta");
    case EstadoFila::Situacao::Ocupada:
        return QStringLiteral("Fila a imprimir");
    case EstadoFila::Situacao::EmPausa:
        return QStringLiteral("Fila em pausa");
    case EstadoFila::Situacao::Desligada:
        return QStringLiteral("Fila desligada");
    case EstadoFila::Situacao::NaoAceita:
        return QStringLiteral("Fila não aceita trabalhos");
    case EstadoFila::Situacao::Inexistente:
        return QStringLiteral("Fila inexistente");
    // Leaves the switch for the common return below, which also serves a value that matches none
    // of the labels, so the method returns a text in either case.
    case EstadoFila::Situacao::Desconhecida:
        break;
    }
    return QStringLiteral("Estado da fila desconhecido");
}

// Returns nothing when no warning is due, so the caller must test the optional before showing it.
// The state is a snapshot handed in by the caller; the queue itself is not asked here.
std::optional<QString> AppLocalizationsPt::queueWarning(const QString &fila, EstadoFila::Situacao situacao) const
{
    switch (situacao) {
    // A queue that is printing is treated like a ready one: it is still working through its jobs,
    // so a new file needs no warning.
    case EstadoFila::Situacao::Pronta:
    case EstadoFila::Situacao::Ocupada:
        return std::nullopt;
    case EstadoFila::Situacao::EmPausa:
        // A paused or switched-off queue still takes the file and holds it, so these two texts
        // speak of waiting. The next case differs: there the send itself is announced as going to
        // fail.
        return QStringLiteral("A fila %1 está em pausa: o ficheiro ficará à espera até a fila ser retomada.").arg(fila);
    case EstadoFila::Situacao::Desligada:
        return QStringLiteral("A fila %1 está desligada: o ficheiro ficará à espera até a mesa voltar a ligar.")
            .arg(fila);
    case EstadoFila::Situacao::NaoAceita:
        return QStringLiteral("A fila %1 não aceita trabalhos: o envio para a Mesa 2 vai falhar.").arg(fila);
    case EstadoFila::Situacao::Inexistente:
        return QStringLiteral("A fila %1 não existe neste computador.").arg(fila);
    // A state that could not be read does produce a warning, unlike a ready or busy one, so the
    // operator is not left to assume that the queue works.
    case EstadoFila::Situacao::Desconhecida:
        break;
    }
    return QStringLiteral("Não foi possível ler o estado da fila %1.").arg(fila);
}

QString AppLocalizationsPt::jobDelivered() const { return QStringLiteral("Entregue à fila"); }

QString AppLocalizationsPt::jobState(const EstadoTrabalho &estado) const
{
    using Fase = EstadoTrabalho::Fase;
    // The phase alone picks the sentence, except for the three bad endings, where the job's own
    // reason is added as well.
    switch (estado.fase) {
    case Fase::NaFila:
        return QStringLiteral("À espera na fila");
    case Fase::AImprimir:
        return QStringLiteral("A passar para a mesa");
    case Fase::Concluido:
        return QStringLiteral("Recebido pela mesa");
    // Stopped, cancelled and aborted share one sentence and differ in what goes into its
    // parentheses: the job's reason if it has one, otherwise a word for the phase.
    case Fase::Parado:
    case Fase::Cancelado:
    // The braces give motivo its own scope. Without them the jump to the label after this block
    // would cross its initialisation, which C++ rejects.
    case Fase::Abortado: {
        QString motivo = estado.motivo.trimmed();
        // Tested after trimming, so a reason of blanks is replaced too and the parentheses are not
        // left empty. A stopped job with the reason "  " gives "A fila rejeitou o trabalho
        // (parado)"; an aborted one with "sem papel" gives "A fila rejeitou o trabalho (sem
        // papel)".
        if (motivo.isEmpty()) {
            motivo = estado.fase == Fase::Cancelado ? QStringLiteral("cancelado")
                     : estado.fase == Fase::Parado  ? QStringLiteral("parado")
                                                    : QStringLiteral("abortado");
        }
        return QStringLiteral("A fila rejeitou o trabalho (%1)").arg(motivo);
    }
    // An unknown phase gets a neutral text, so it is reported neither as received by the table nor
    // as rejected.
    case Fase::Desconhecida:
        break;
    }
    return QStringLiteral("Estado do trabalho desconhecido");
}

QString AppLocalizationsPt::jobFailedSendAgain(qint64 processo, const QString &estado) const
{
    // The state is set between a dash and a full stop, so it should come without one of its own,
    // as the texts of jobState() do. Process 512 with "A fila rejeitou o trabalho (parado)" gives
    // "O processo 512 não chegou à Mesa 2 — A fila rejeitou o trabalho (parado). Envie-o de novo."
    // Both values go in during one pass, so a percent sign inside a printer's reason is not taken
    // for a marker.
    return QStringLiteral("O processo %1 não chegou à Mesa 2 — %2. Envie-o de novo.")
        .arg(QString::number(processo), estado);
}
