// A long run of sends through the workspace's send workflow, as the operator makes them: select
// a process, press send, choose the table, wait for the result dialog. Sends alternate between
// table 1 (the virtual null-modem) and table 2 (a private cupsd queue); each outcome is registered
// on the simulated job service, which runs as a separate program so that its memory, threads and
// sockets are not counted as the client's.
//
// After every send the bytes the table received are compared with the R01's; at the end every
// registration is read back from the service's own send log. Open file descriptors and threads
// are compared between the end of the warm-up and the end of the run, and so is the resident
// memory (at most 2 MB more, measured once the allocator has returned its free memory; the
// workspace legitimately keeps one more send-log entry per send). Closing the workspace at the
// end must leave less heap in use than after the warm-up. Any broken invariant makes the run
// fail (exit status 1).
//
// The floor is the same dispatch made directly, without the workflow: the background serial
// send or print job of the same bytes to the same table, in the same iteration. What the
// workflow adds on top is the registration round trip, the send-log reload and its bookkeeping.
//
// Run beside the virtual null-modem:
//   tests/support/serial/with-null-modem <shim.so> bench_soak [--sends N]
#include "support/cups/private_cupsd.h"
#include "support/serial/null_modem.h"

#include "screens/home/home_screen_state.h"
#include "services/tables/background_send_runner.h"
#include "services/tables/glass_printer_service.h"
#include "services/tables/glass_serial_service.h"
#include "services/workstation/extra_ca_certificates.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoroTask>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const QString kFila = QStringLiteral("Mesa2");

int failures = 0;

void fail(const QString &what)
{
    ++failures;
    std::fprintf(stderr, "FAIL: %s\n", qPrintable(what));
}

// Turns the event loop until the condition holds or the limit passes.
bool await(const std::function<bool()> &condition, std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

qint64 statusField(const char *name)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(name)) {
            return line.mid(qstrlen(name)).trimmed().split(' ').constFirst().toLongLong();
        }
    }
    return -1;
}

qint64 rssKb() { return statusField("VmRSS:"); }
qint64 threadCount() { return statusField("Threads:"); }

struct Snapshot {
    int fds = 0;
    qint64 threads = 0;
    qint64 rssHeld = 0; // as the allocator left it
    qint64 rss = 0;     // once the allocator has returned its free memory
    qint64 heap = 0;    // KB allocated and not freed
};

Snapshot snapshot()
{
    Snapshot s{NullModem::openFileCount(), threadCount(), rssKb(), 0, 0};
    ::malloc_trim(0);
    s.rss = rssKb();
    s.heap = qint64(::mallinfo2().uordblks / 1024);
    return s;
}

// The far end of the null-modem, read on the event loop as bytes arrive.
class Table1 final {
public:
    Table1()
    {
        _fd = ::open(qPrintable(qEnvironmentVariable("ZERNA_SERIAL_PEER")), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (_fd < 0) {
            return;
        }
        termios tio{};
        ::tcgetattr(_fd, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(_fd, TCSANOW, &tio);
        _notifier = std::make_unique<QSocketNotifier>(_fd, QSocketNotifier::Read);
        QObject::connect(_notifier.get(), &QSocketNotifier::activated, [this] {
            char buffer[65536];
            ssize_t n;
            while ((n = ::read(_fd, buffer, sizeof buffer)) > 0) {
                _received.append(buffer, n);
            }
        });
    }
    ~Table1()
    {
        _notifier.reset();
        if (_fd >= 0) {
            ::close(_fd);
        }
    }
    Q_DISABLE_COPY_MOVE(Table1)

    bool isOpen() const { return _fd >= 0; }

    // The bytes of one send, once that many have arrived; what arrived is then forgotten.
    QByteArray take(qsizetype expected)
    {
        await([&] { return _received.size() >= expected; }, 10s);
        QByteArray out;
        out.swap(_received);
        return out;
    }

private:
    int _fd = -1;
    std::unique_ptr<QSocketNotifier> _notifier;
    QByteArray _received;
};

// The simulated job service as its own program on a loopback address of its own.
class Service final {
public:
    ~Service()
    {
        if (_process.state() != QProcess::NotRunning) {
            _process.terminate();
            _process.waitForFinished(5000);
        }
    }

    bool start(const QString &program)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            QRandomGenerator *r = QRandomGenerator::global();
            _address =
                QStringLiteral("127.%1.%2.%3").arg(r->bounded(1, 255)).arg(r->bounded(0, 256)).arg(r->bounded(1, 255));
            QFile::remove(out());
            _process.setStandardOutputFile(out());
            _process.setStandardErrorFile(out(), QIODevice::Append);
            _process.start(program, {QStringLiteral("--address"), _address, QStringLiteral("--data"),
                                     QStringLiteral(ZERNA_TEST_DATA "/jobs"), QStringLiteral("--state"), _dir.path()});
            const bool ready =
                await([&] { return _process.state() == QProcess::NotRunning || readOut().contains("a servir"); }, 30s);
            if (ready && _process.state() == QProcess::Running) {
                return addExtraCaCertificates(_dir.path() + QStringLiteral("/ca.pem")).problem.isEmpty();
            }
            _process.kill();
            _process.waitForFinished();
        }
        std::fprintf(stderr, "%s\n", readOut().constData());
        return false;
    }

    QString url() const { return QStringLiteral("https://%1/service.asmx").arg(_address); }

    // The service's own send log, one entry a line.
    QList<QJsonObject> registos() const
    {
        QFile f(_dir.path() + QStringLiteral("/registos.jsonl"));
        QList<QJsonObject> out;
        if (!f.open(QIODevice::ReadOnly)) {
            return out;
        }
        for (const QByteArray &line : f.readAll().split('\n')) {
            if (!line.trimmed().isEmpty()) {
                out << QJsonDocument::fromJson(line).object();
            }
        }
        return out;
    }

private:
    QString out() const { return _dir.path() + QStringLiteral("/stdout.txt"); }
    QByteArray readOut() const
    {
        QFile f(out());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir _dir;
    QProcess _process;
    QString _address;
};

// The event loop's health while the workflow runs: the longest gap between ticks of a 10 ms
// timer, counted only between start() and stop() (the harness's own checks block in between).
class Pulse final {
public:
    Pulse()
    {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(10);
        QObject::connect(&_timer, &QTimer::timeout, [this] { _longest = std::max(_longest, _clock.restart()); });
    }
    void start()
    {
        _clock.start();
        _timer.start();
    }
    void stop()
    {
        _timer.stop();
        _longest = std::max(_longest, _clock.elapsed());
    }
    qint64 longest() const { return _longest; }

private:
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _longest = 0;
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Figures {
    double median = 0, p99 = 0, max = 0;
};

Figures figuresOf(std::vector<double> v)
{
    if (v.empty()) {
        return {};
    }
    std::sort(v.begin(), v.end());
    const auto at = [&](double q) { return v[std::min(v.size() - 1, std::size_t(q * double(v.size())))]; };
    return {at(0.5), at(0.99), v.back()};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Sends through the workspace's send workflow, in a row."));
    parser.addHelpOption();
    const QCommandLineOption sendsOption(QStringLiteral("sends"), QStringLiteral("Number of sends (1000)."),
                                         QStringLiteral("n"), QStringLiteral("1000"));
    const QCommandLineOption warmUpOption(QStringLiteral("warm-up"),
                                          QStringLiteral("Sends before the baseline (a tenth, at most 50)."),
                                          QStringLiteral("n"));
    parser.addOptions({sendsOption, warmUpOption});
    parser.process(app);
    const int sends = std::max(2, parser.value(sendsOption).toInt());
    const int warmUp = parser.isSet(warmUpOption) ? std::clamp(parser.value(warmUpOption).toInt(), 0, sends - 1)
                                                  : std::clamp(sends / 10, 2, 50);

    if (!NullModem::active()) {
        std::fprintf(stderr, "run through tests/support/serial/with-null-modem (needs the virtual null-modem)\n");
        return 2;
    }
    QLoggingCategory::setFilterRules(QStringLiteral("zerna.*.debug=false"));
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());

    PrivateCupsd cupsd;
    if (!cupsd.start() || !cupsd.addQueue(kFila)) {
        std::fprintf(stderr, "private cupsd: %s\n", qPrintable(cupsd.errorString()));
        return 2;
    }
    cupsd.makeCurrent();
    Service service;
    if (!service.start(QStringLiteral(ZERNA_SIM_PROGRAM))) {
        std::fprintf(stderr, "the simulated job service did not start\n");
        return 2;
    }
    Table1 table1;
    if (!table1.isOpen()) {
        std::fprintf(stderr, "the null-modem's far end cannot be opened\n");
        return 2;
    }

    const AppConfig config(AppConfig::Values{.servidorSoap = service.url(),
                                             .sessao = QStringLiteral("sessao-soak"),
                                             .empresa = QStringLiteral("BRK01"),
                                             .portaCom = NullModem::port(),
                                             .impressoraMesa2 = kFila,
                                             .baudRate = 115200});
    auto workspace = std::make_unique<HomeScreenState>(config, HomeScreenState::Options{.carregarAoAbrir = false});
    HomeScreenState &estado = *workspace;
    int mesa = 1;
    estado.setEscolherMesa([&mesa](qint64, AppConfig) -> QCoro::Task<std::optional<int>> { co_return mesa; });
    std::optional<EnvioResultadoDialogo> dialogo;
    Clock::time_point shown;
    estado.setMostrarResultado([&](EnvioResultadoDialogo d) -> QCoro::Task<> {
        shown = Clock::now();
        dialogo = d;
        co_return;
    });

    QCoro::waitFor(estado._carregarPendentes());
    // Processes whose R01 can be sent, in list order.
    QList<ProcessoCorte> enviaveis;
    const QList<ProcessoCorte> lista = estado.processos(); // a detail load updates rows in place
    for (const ProcessoCorte &p : lista) {
        QCoro::waitFor(estado._carregarDetalhe(p));
        if (estado.processoAberto()->detalhe() && estado.processoAberto()->detalhe()->r01Valido()) {
            enviaveis << p;
        }
    }
    if (enviaveis.isEmpty()) {
        std::fprintf(stderr, "no process with a valid R01 in the list\n");
        return 2;
    }

    // One table's received bytes for the send just made, against the expected bytes.
    const auto received = [&](int table, const QByteArray &expected) -> std::optional<QByteArray> {
        if (table == 1) {
            return table1.take(expected.size());
        }
        if (!cupsd.waitForLastJob(kFila, 20000)) {
            return std::nullopt;
        }
        return cupsd.captured(kFila);
    };

    std::vector<double> workflow[2], floor[2]; // by table
    Snapshot before = snapshot(), baseline;
    Pulse pulse;
    std::printf("%d sends (warm-up %d), %lld processes with an R01, service %s\n", sends, warmUp,
                static_cast<long long>(enviaveis.size()), qPrintable(service.url()));
    std::fflush(stdout);
    const auto started = Clock::now();

    for (int i = 0; i < sends; ++i) {
        if (i == warmUp) {
            // The last send's detached worker may still be on its way out.
            await(
                [&] {
                    const Snapshot s = snapshot();
                    return s.threads == before.threads && s.fds == before.fds;
                },
                5s);
            baseline = snapshot();
        }
        const ProcessoCorte &processo = enviaveis.at((i / 2) % enviaveis.size());
        if (!estado.processoAberto() || estado.processoAberto()->processoId() != processo.processoId()) {
            QCoro::waitFor(estado._carregarDetalhe(processo));
        }
        mesa = i % 2 + 1;
        const QString r01 = *estado.processoAberto()->detalhe()->r01Conteudo();
        const QByteArray bytes =
            mesa == 1 ? GlassSerialService::r01ToBytes(r01) : GlassPrinterService::_r01RawBytes(r01);
        const QString what =
            QStringLiteral("send %1 (process %2, table %3)").arg(i + 1).arg(processo.processoId()).arg(mesa);

        dialogo.reset();
        const auto t0 = Clock::now();
        if (i >= warmUp) {
            pulse.start();
        }
        QCoro::waitFor(estado._enviarMesa());
        if (i >= warmUp) {
            pulse.stop();
        }
        if (!dialogo) {
            fail(what + QStringLiteral(": no result dialog"));
        } else if (!dialogo->sucesso || dialogo->aviso) {
            fail(what + QStringLiteral(": ") + dialogo->mensagem + QLatin1Char(' ')
                 + dialogo->aviso.value_or(QString()));
        } else if (i >= warmUp) {
            workflow[mesa - 1].push_back(ms(shown - t0));
        }
        const auto describe = [&](const std::optional<QByteArray> &got) {
            return got ? QStringLiteral("%1 bytes received, %2 expected").arg(got->size()).arg(bytes.size())
                       : QStringLiteral("the print job did not end");
        };
        if (const std::optional<QByteArray> got = received(mesa, bytes); got != bytes) {
            fail(what + QStringLiteral(": the table did not receive the R01's bytes: ") + describe(got));
        }
        // The send log is read again after each send; the next send waits for it, as an operator would.
        if (!await([&] { return !estado.processoAberto()->carregandoLog(); }, 30s)) {
            fail(what + QStringLiteral(": the send log reload did not end"));
        }
        if (estado.enviando() || estado.confirmandoEnvio() || estado.envioEmCursoChave()) {
            fail(what + QStringLiteral(": send flags left set"));
        }

        // The floor: the same bytes to the same table, dispatched directly.
        const auto f0 = Clock::now();
        QString message;
        if (mesa == 1) {
            const GlassSerialSendResult r = QCoro::waitFor(enviarSerialEmSegundoPlano(config, r01));
            message = r.success ? QString() : r.message;
        } else {
            const GlassPrinterSendResult r = QCoro::waitFor(enviarImpressoraEmSegundoPlano(config, r01));
            message = r.success ? QString() : r.message;
        }
        const auto f1 = Clock::now();
        const std::optional<QByteArray> got = received(mesa, bytes);
        if (!message.isEmpty()) {
            fail(what + QStringLiteral(": the direct dispatch failed: ") + message);
        } else if (got != bytes) {
            fail(what + QStringLiteral(": the direct dispatch's bytes: ") + describe(got));
        } else if (i >= warmUp) {
            floor[mesa - 1].push_back(ms(f1 - f0));
        }
        // A shop's cupsd keeps a bounded job history; so does this one, or listing its jobs to
        // find the last one slows down with every send.
        if ((i + 1) % 20 == 0) {
            cupsd.run(QStringLiteral("cancel"), {QStringLiteral("-a"), QStringLiteral("-x"), kFila});
        }

        if ((i + 1) % 100 == 0) {
            std::printf("  %d sends, RSS %lld KB, %.1f s\n", i + 1, static_cast<long long>(rssKb()),
                        ms(Clock::now() - started) / 1000.0);
            std::fflush(stdout);
        }
    }
    const double seconds = ms(Clock::now() - started) / 1000.0;

    // Detached workers end just after their result; give them a moment to be gone.
    await(
        [&] {
            const Snapshot s = snapshot();
            return s.fds == baseline.fds && s.threads == baseline.threads;
        },
        5s);
    const Snapshot end = snapshot();
    qint64 kept = 0;
    for (const ProcessoCorte &p : enviaveis) {
        kept += estado.logsEmCache(p.processoId()).value_or(QList<ProcessoLog>{}).size();
    }
    // Closing the workspace must give back all it held, the warm-up's share included.
    workspace.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    const Snapshot closed = snapshot();
    if (closed.heap > baseline.heap) {
        fail(QStringLiteral("heap in use after closing the workspace: %1 KB, %2 KB with it open after the warm-up")
                 .arg(closed.heap)
                 .arg(baseline.heap));
    }

    const QList<QJsonObject> registos = service.registos();
    int registados = 0;
    for (int i = 0; i < registos.size(); ++i) {
        const QJsonObject &r = registos.at(i);
        const qint64 esperado = enviaveis.at((i / 2) % enviaveis.size()).processoId();
        if (r.value(QStringLiteral("resultado")).toString() == QLatin1String("SUCESSO")
            && r.value(QStringLiteral("mesa")).toInteger() == i % 2 + 1
            && r.value(QStringLiteral("processoId")).toInteger() == esperado) {
            ++registados;
        }
    }
    if (registados != sends || registos.size() != sends) {
        fail(QStringLiteral("%1 entries registered as sent, %2 in the log, %3 sends")
                 .arg(registados)
                 .arg(registos.size())
                 .arg(sends));
    }
    if (end.fds != baseline.fds) {
        fail(QStringLiteral("open file descriptors: %1 after the warm-up, %2 at the end")
                 .arg(baseline.fds)
                 .arg(end.fds));
    }
    if (end.threads != baseline.threads) {
        fail(QStringLiteral("threads: %1 after the warm-up, %2 at the end").arg(baseline.threads).arg(end.threads));
    }
    constexpr qint64 kRssLimitKb = 2048;
    if (end.rss - baseline.rss > kRssLimitKb) {
        fail(QStringLiteral("RSS grew by %1 KB after the warm-up").arg(end.rss - baseline.rss));
    }

    std::printf("sends: %d in %.1f s, %d failures\n", sends, seconds, failures);
    std::printf("registered: %d of %d (service's send log)\n", registados, sends);
    std::printf("open files: %d before the first send, %d after the warm-up, %d at the end\n", before.fds, baseline.fds,
                end.fds);
    std::printf("threads:    %lld before the first send, %lld after the warm-up, %lld at the end\n",
                static_cast<long long>(before.threads), static_cast<long long>(baseline.threads),
                static_cast<long long>(end.threads));
    std::printf("RSS:        %lld KB before the first send, %lld KB after the warm-up, %lld KB at the end (%+lld KB);\n"
                "            as the allocator left it: %lld KB after the warm-up, %lld KB at the end (%+lld KB)\n",
                static_cast<long long>(before.rss), static_cast<long long>(baseline.rss),
                static_cast<long long>(end.rss), static_cast<long long>(end.rss - baseline.rss),
                static_cast<long long>(baseline.rssHeld), static_cast<long long>(end.rssHeld),
                static_cast<long long>(end.rssHeld - baseline.rssHeld));
    std::printf("send log kept by the workspace: %lld entries at the end (one more per send)\n",
                static_cast<long long>(kept));
    std::printf("heap in use: %lld KB after the warm-up, %lld KB at the end, %lld KB once the workspace is closed\n",
                static_cast<long long>(baseline.heap), static_cast<long long>(end.heap),
                static_cast<long long>(closed.heap));
    std::printf("per send after the warm-up; workflow = press to result dialog, floor = direct dispatch\n");
    for (int t = 0; t < 2; ++t) {
        const Figures w = figuresOf(workflow[t]);
        const Figures f = figuresOf(floor[t]);
        std::printf("table %d workflow: median %7.2f ms  p99 %7.2f ms  max %7.2f ms\n", t + 1, w.median, w.p99, w.max);
        std::printf("table %d floor:    median %7.2f ms  p99 %7.2f ms  max %7.2f ms\n", t + 1, f.median, f.p99, f.max);
        if (f.median > 0) {
            std::printf("table %d ratio:    median %.2fx  p99 %.2fx\n", t + 1, w.median / f.median, w.p99 / f.p99);
        }
    }
    std::vector<double> all = workflow[0];
    all.insert(all.end(), workflow[1].begin(), workflow[1].end());
    const Figures w = figuresOf(all);
    std::printf("both tables workflow: median %7.2f ms  p99 %7.2f ms\n", w.median, w.p99);
    std::printf("longest event-loop gap during a send after the warm-up: %lld ms\n",
                static_cast<long long>(pulse.longest()));
    std::printf("%s\n", failures == 0 ? "PASS" : "FAIL");
    return failures == 0 ? 0 : 1;
}
