#pragma once

#include "models/estado_fila.h"
#include "models/estado_trabalho.h"
#include "models/zerna_error.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

// The operator-facing text catalogue. Every text a screen or dialog shows comes from here;
// errors of the services and debug lines do not. Free of widgets: screen state objects are handed
// a catalogue, and the widgets find theirs through AppLocalizationsScope.
class AppLocalizations {
public:
    virtual ~AppLocalizations() = default;

    // Application
    virtual QString appTitle() const = 0;

    // Login screen
    virtual QString loginTitle() const = 0;
    virtual QString userLabel() const = 0;
    virtual QString passwordLabel() const = 0;
    virtual QString rememberPassword() const = 0;
    virtual QString loginButton() const = 0;
    virtual QString loggingIn() const = 0;
    virtual QString requiredField() const = 0;
    virtual QString loginPreferencesError() const = 0;
    virtual QString loginFailed() const = 0;
    virtual QString settingsButton() const = 0;
    virtual QString settingsSaved() const = 0;
    virtual QString passwordStoreUnavailable() const = 0;
    virtual QString passwordStoreUnavailableNotice() const = 0;
    virtual QString printServiceUnavailable() const = 0;
    // Second line under a failed login: the class of cause.
    virtual QString loginCauseTimeout() const = 0;
    virtual QString loginCauseNoConnection(const QString &host) const = 0;
    virtual QString loginCauseInterrupted(const QString &host) const = 0;
    virtual QString loginCauseSecureConnection(const QString &host) const = 0;
    virtual QString loginCauseCertificate(const QString &reason) const = 0;
    virtual QString loginCauseRefused() const = 0;
    virtual QString loginCauseUnexpectedReply() const = 0;
    virtual QString loginCauseBadAddress() const = 0;
    virtual QString loginCausePreferences() const = 0;
    virtual QString certificateOtherName() const = 0;
    virtual QString certificateUnknownAuthority() const = 0;
    virtual QString certificateExpired() const = 0;
    virtual QString certificateNotYetValid() const = 0;
    virtual QString certificateRevoked() const = 0;
    virtual QString certificateOther() const = 0;

    // Workspace: filters, top bar, notices
    virtual QString statusLabel() const = 0;
    virtual QString statusPending() const = 0;
    virtual QString statusCutting() const = 0;
    virtual QString statusDone() const = 0;
    virtual QString statusError() const = 0;
    virtual QString all() const = 0;
    virtual QString readyOnly() const = 0;
    virtual QString hiddenUnverified(int n) const = 0;
    virtual QString refreshButton() const = 0;
    virtual QString refreshing() const = 0;
    virtual QString historyButton() const = 0;
    virtual QString logout() const = 0;
    virtual QString noMaterialsLoaded() const = 0;
    virtual QString refreshFailed() const = 0;
    virtual QString detailLoadFailed() const = 0;
    virtual QString tabLoadFailed() const = 0;
    virtual QString processingHistory() const = 0;
    virtual QString historyUpdated() const = 0;
    virtual QString operationFailed() const = 0;
    virtual QString printerNotConfigured() const = 0;

    // Workspace: process list and summary cards
    virtual QString availableProcesses() const = 0;
    virtual QString noProcessesForFilters() const = 0;
    // What is being read but has not come yet, and a list that could not be read.
    virtual QString loading() const = 0;
    virtual QString listLoadFailed() const = 0;
    virtual QString columnSelect() const = 0;
    virtual QString columnProcess() const = 0;
    virtual QString columnClient() const = 0;
    virtual QString columnMaterial() const = 0;
    virtual QString columnSheets() const = 0;
    virtual QString columnPieces() const = 0;
    virtual QString columnStatus() const = 0;
    virtual QString columnFiles() const = 0;
    virtual QString columnDate() const = 0;
    virtual QString columnLastError() const = 0;
    virtual QString chipReady() const = 0;
    virtual QString chipNoR01() const = 0;
    virtual QString chipNoSvg() const = 0;
    virtual QString chipNoFiles() const = 0;
    virtual QString chipUnverified() const = 0;
    virtual QString cardWaste() const = 0;
    virtual QString noValue() const = 0;

    // Detail panel
    virtual QString tabDrawing() const = 0;
    virtual QString tabPieces() const = 0;
    virtual QString tabHistory() const = 0;
    virtual QString loadingDetails() const = 0;
    virtual QString selectProcessHint() const = 0;
    virtual QString loadingR01() const = 0;
    virtual QString reloadR01() const = 0;
    virtual QString loadingHistory() const = 0;
    virtual QString reloadHistory() const = 0;
    virtual QString placedPieces() const = 0;
    virtual QString notPlacedPieces() const = 0;
    virtual QString columnPosition() const = 0;
    virtual QString columnOrder() const = 0;
    virtual QString columnWidth() const = 0;
    virtual QString columnHeight() const = 0;
    virtual QString columnSheet() const = 0;
    virtual QString columnRotated() const = 0;
    virtual QString columnPlaced() const = 0;
    virtual QString columnReason() const = 0;
    virtual QString yes() const = 0;
    virtual QString no() const = 0;
    virtual QString r01Name() const = 0;
    virtual QString r01Size() const = 0;
    virtual QString stxBlocks() const = 0;
    virtual QString etxBlocks() const = 0;
    virtual QString r01NotAvailable() const = 0;
    virtual QString noR01() const = 0;
    virtual QString noSendLog() const = 0;
    virtual QString columnDateTime() const = 0;
    virtual QString columnAction() const = 0;
    virtual QString columnResult() const = 0;
    virtual QString columnPortPrinter() const = 0;
    virtual QString columnMessage() const = 0;

    // Drawing tab
    virtual QString reload() const = 0;
    virtual QString enlargeCut() const = 0;
    virtual QString splitView() const = 0;
    virtual QString changeStatus() const = 0;
    virtual QString changeStatusUnavailable() const = 0;
    virtual QString sendToTable() const = 0;
    virtual QString sending() const = 0;
    virtual QString sendingToPrintQueue() const = 0;
    virtual QString noSvg() const = 0;
    virtual QString r01Valid() const = 0;
    virtual QString r01Invalid() const = 0;
    virtual QString drawingUnreadable() const = 0;

    // Send workflow
    virtual QString selectProcessBeforeSend() const = 0;
    virtual QString loadDetailsBeforeSend() const = 0;
    virtual QString noR01ForSend() const = 0;
    virtual QString table2NotConfigured() const = 0;
    virtual QString notConfigured() const = 0;
    virtual QString serialSendFailed() const = 0;
    virtual QString printerSendFailed() const = 0;
    virtual QString sendCompleted() const = 0;
    virtual QString sendFailed() const = 0;
    virtual QString sendLogNotRegistered() const = 0;
    // Under the amber warning when the send is kept in the local journal.
    virtual QString sendKeptOnStation() const = 0;
    // The result dialog names the send's process, whatever is selected when it ends.
    virtual QString sendOfProcess(qint64 processo, int mesa) const = 0;
    // The "Detalhes" of a failed send (or of one that could not be registered), for IT.
    virtual QString sendDetails() const = 0;
    virtual QString sendDetailsPort() const = 0;
    virtual QString sendDetailsPrinter() const = 0;
    virtual QString sendDetailsBytes() const = 0;
    // "512 de 4096"; "?" when the count is unknown.
    virtual QString sendDetailsBytesOf(std::optional<qint64> enviados, qint64 total) const = 0;
    virtual QString sendDetailsRegistered() const = 0;
    virtual QString sendDetailsToRegister() const = 0;
    virtual QString sendDetailsRegistrationError() const = 0;
    // One send per table at a time.
    virtual QString tableBusy(int mesa) const = 0;
    virtual QString tableBusyButton(int mesa, qint64 processo) const = 0;
    virtual QString processListedOnTable(int mesa) const = 0;
    virtual QString stopSend() const = 0;
    virtual QString sendStoppedByOperator() const = 0;
    // Why a send is not registered (yet), when the service said nothing of its own.
    virtual QString registrationTimedOut() const = 0;
    virtual QString journalClosed() const = 0;
    virtual QString journalKeepsOutcome() const = 0;
    virtual QString sendNotInJournal() const = 0;
    virtual QString noSessionOfSender() const = 0;
    virtual QString olderSendsPending() const = 0;
    // Table 2's queue: its state beside "Mesa 2: …", and the warning of the table choice when a
    // file sent now would not reach the table straight away (none when it would).
    virtual QString queueState(EstadoFila::Situacao situacao) const = 0;
    // Table 2's job after the send: "Entregue à fila" at once, then where it stands; a notice when
    // it ends badly.
    virtual QString jobDelivered() const = 0;
    virtual QString jobState(const EstadoTrabalho &estado) const = 0;
    virtual QString jobFailedSendAgain(qint64 processo, const QString &estado) const = 0;
    virtual std::optional<QString> queueWarning(const QString &fila, EstadoFila::Situacao situacao) const = 0;

    // Leaving while a send runs, and what the operator is told of a send that may have left part of
    // a file at the table.
    virtual QString sendStoppedAtSessionEnd() const = 0;
    virtual QString quitDuringSendTitle() const = 0;
    virtual QString quitDuringSend(int mesa, qint64 processo, std::optional<int> percent) const = 0;
    virtual QString continueSend() const = 0;
    virtual QString stopSendAndQuit() const = 0;
    virtual QString logoutRefusedWhileSending() const = 0;
    virtual QString sendStopped() const = 0;
    virtual QString sendStoppedHeadline() const = 0;
    virtual QString portBusyHeadline(const QString &port) const = 0;
    virtual QString serialTimeLimitHeadline() const = 0;
    virtual QString printerTimeLimitHeadline() const = 0;
    virtual QString partialSend(qint64 enviados, qint64 total) const = 0;
    virtual QString partialFileInstruction() const = 0;
    virtual QString unfinishedSendsTitle(int count) const = 0;
    virtual QString unfinishedSend(qint64 processo, int mesa, const QDateTime &inicio, std::optional<qint64> enviados,
                                   qint64 total, bool interrompido) const = 0;
    virtual QString acknowledge() const = 0;
    // A process sent before: the table choice says so and its buttons read "Enviar novamente".
    virtual QString alreadySent(int mesa, const std::optional<QDateTime> &quando, const QString &utilizador) const = 0;
    virtual QString sendAgainToTable(int mesa) const = 0;

    // Local journal of sends
    virtual QString pendingSends(int count) const = 0;
    virtual QString stationSendsTitle() const = 0;
    virtual QString registerNow() const = 0;
    virtual QString registerNowOutcome(int registados, int aEspera, const QString &motivo) const = 0;
    virtual QString serviceNoReply() const = 0;
    virtual QString allTables() const = 0;
    virtual QString tableNumber(int mesa) const = 0;
    virtual QString columnTable() const = 0;
    virtual QString columnFile() const = 0;
    virtual QString columnBytes() const = 0;
    virtual QString columnRegistration() const = 0;
    virtual QString columnLastAttempt() const = 0;
    virtual QString sendRegistered() const = 0;
    virtual QString sendNotRegistered() const = 0;
    virtual QString sendRunning() const = 0;
    virtual QString journalUnavailable(const QString &reason) const = 0;
    virtual QString ok() const = 0;

    // Table history view
    virtual QString tableHistoryTitle(int mesa) const = 0;
    virtual QString columnDestination() const = 0;
    virtual QString noTableHistory() const = 0;

    // Settings dialog
    virtual QString configTitle() const = 0;
    virtual QString serverLabel() const = 0;
    virtual QString printerLabel() const = 0;
    virtual QString printerHint() const = 0;
    virtual QString companyLabel() const = 0;
    virtual QString portLabel() const = 0;
    virtual QString refreshIntervalLabel() const = 0;
    virtual QString baudRateLabel() const = 0;
    virtual QString dataBitsLabel() const = 0;
    virtual QString parityLabel() const = 0;
    virtual QString stopBitsLabel() const = 0;
    virtual QString flowControlLabel() const = 0;
    virtual QString shopCaLabel() const = 0;
    virtual QString shopCaNone() const = 0;
    virtual QString chooseFile() const = 0;
    virtual QString removeFile() const = 0;
    virtual QString shopCaChooseTitle() const = 0;
    virtual QString shopCaIssuedTo(const QString &subject, const QString &expiry) const = 0;
    virtual QString shopCaExpired(const QString &subject, const QString &expiry) const = 0;
    virtual QString shopCaNoCertificate() const = 0;
    virtual QString shopCaUnreadable() const = 0;
    virtual QString parityNone() const = 0;
    virtual QString parityEven() const = 0;
    virtual QString parityOdd() const = 0;
    virtual QString listPrinters() const = 0;
    virtual QString listPorts() const = 0;
    virtual QString cancel() const = 0;
    virtual QString save() const = 0;
    virtual QString close() const = 0;

    // "Acerca de Zerna"
    virtual QString aboutTitle() const = 0;
    virtual QString aboutVersion() const = 0;
    virtual QString aboutBuildDate() const = 0;
    virtual QString aboutQtVersion() const = 0;
    virtual QString aboutServiceAddress() const = 0;
    virtual QString aboutSettingsFile() const = 0;
    virtual QString aboutJournalFile() const = 0;
    virtual QString aboutLogFile() const = 0;
    virtual QString aboutOpenFolder() const = 0;
    virtual QString aboutOpenFolderFailed() const = 0;
    virtual QString copy() const = 0;
    virtual QString availablePortsTitle() const = 0;
    virtual QString noPortsFound() const = 0;
    virtual QString windowsPrintersTitle() const = 0;
    virtual QString printersListFailed() const = 0;
    virtual QString noPrintersFound() const = 0;
    virtual QString selectPrinterTitle() const = 0;
    virtual QString selectPortTitle() const = 0;

    // Parameterised messages
    virtual QString table1Com(const QString &port) const = 0;
    virtual QString table2Printer(const QString &printer) const = 0;
    virtual QString chooseDestinationTable(qint64 processo) const = 0;
    virtual QString tableConfiguration(const QString &port, const QString &serial, const QString &printer) const = 0;
    virtual QString bytesValue(qint64 bytes) const = 0;
    virtual QString selectedMaterials(qint64 count) const = 0;
    virtual QString materialFilter(const QString &summary) const = 0;
    virtual QString sheetNumber(qint64 chapa) const = 0;
    // Under a kept detail whose reload failed: when it was received, as HH:MM.
    virtual QString staleData(const QDateTime &guardadoEm) const = 0;
    virtual QString serialSendSuccess(const QString &port) const = 0;
    virtual QString printerSendSuccess(const QString &printer) const = 0;
    // Table 1's send as it goes: bytes on the line of the whole, then the rate and the time left
    // when they are known.
    virtual QString sendProgress(qint64 onLine, qint64 total, std::optional<double> bytesPerSecond,
                                 std::optional<qint64> secondsLeft) const = 0;
};

// Raised by the delegate for a locale the catalogue does not serve.
class UnsupportedLocaleError final : public ZernaError {
public:
    using ZernaError::ZernaError;
};

// Hands out the catalogue for a locale. Only Portuguese is served; the country is not looked at.
class AppLocalizationsDelegate final {
public:
    // Deprecated language codes (iw, in, ...) are already mapped to their current ones by QLocale.
    bool isSupported(const QLocale &locale) const;
    // Immediate; throws UnsupportedLocaleError for any other language.
    std::unique_ptr<AppLocalizations> load(const QLocale &locale) const;
    // The catalogue never changes while the program runs.
    bool shouldReload(const AppLocalizationsDelegate &) const { return false; }
};
