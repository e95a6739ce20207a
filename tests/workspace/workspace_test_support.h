#pragma once

// Shared by the workspace tests: the simulated job service behind the local HTTPS double, a
// workspace state made as the view makes it, and a recorder of the debug lines of the workspace.

#include "screens/home/home_screen_state.h"
#include "support/await_task.h"
#include "support/service_fixture.h"

#include <QCoroTask>
#include <QLoggingCategory>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTimer>

#include <chrono>
#include <memory>

namespace WorkspaceTest {

using namespace std::chrono_literals;

inline const QString kSessao = QStringLiteral("sessao-simulada-0001");

// Runs a task to its end; false when it did not end within the limit. What it raises is raised.
inline bool run(QCoro::Task<> task, std::chrono::milliseconds limit = 60s)
{
    try {
        return awaitTask(terminou(std::move(task)), limit);
    } catch (const TaskDidNotFinish &) {
        return false;
    }
}

// The debug lines of the workspace category, while alive.
class DebugLines final {
public:
    DebugLines()
    {
        current() = this;
        QLoggingCategory::setFilterRules(QStringLiteral("zerna.workspace.debug=true"));
        _previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &text) {
            if (current() && context.category && QByteArray(context.category) == "zerna.workspace") {
                current()->_lines << text;
            }
        });
    }
    ~DebugLines()
    {
        qInstallMessageHandler(_previous);
        current() = nullptr;
    }
    Q_DISABLE_COPY_MOVE(DebugLines)

    QStringList lines() const { return _lines; }
    QStringList starting(const QString &prefix) const
    {
        QStringList out;
        for (const QString &l : _lines) {
            if (l.startsWith(prefix)) {
                out << l;
            }
        }
        return out;
    }

private:
    static DebugLines *&current()
    {
        static DebugLines *c = nullptr;
        return c;
    }
    QtMessageHandler _previous = nullptr;
    QStringList _lines;
};

// The simulated service on loopback, with private settings for the settings store.
class Ambiente : public TestSupport::ServiceFixture {
public:
    QList<std::chrono::milliseconds> esperas; // waits between attempts asked for

    // Private settings, the simulator fresh from the test jobs, nothing seen yet.
    bool start()
    {
        esperas.clear();
        return resetSettings() && ServiceFixture::start(0) && serveSimulator(kSessao);
    }

    AppConfig config() const
    {
        AppConfig::Values v;
        v.servidorSoap = service.url().toString();
        v.sessao = kSessao;
        v.empresa = QStringLiteral("BRK01");
        return AppConfig(v);
    }

    // A workspace as the view makes it; waits between attempts are recorded and kept short.
    std::unique_ptr<HomeScreenState> estado(HomeScreenState::Options options = {})
    {
        options.carregarAoAbrir = false;
        if (options.clientTimeout == std::chrono::seconds(30)) {
            options.clientTimeout = 10s;
        }
        if (!options.esperar) {
            options.esperar = [this](std::chrono::milliseconds d) -> QCoro::Task<> {
                esperas << d;
                return QCoro::sleepFor(5ms);
            };
        }
        return std::make_unique<HomeScreenState>(config(), std::move(options));
    }

    // Jobs of one query word that reached the service, in order.
    QList<JobServiceSimulator::Job> jobs(const QString &operacao) const
    {
        QList<JobServiceSimulator::Job> out;
        for (const JobServiceSimulator::Job &j : simulator.jobs()) {
            if (j.operacao == operacao) {
                out << j;
            }
        }
        return out;
    }
};

inline QList<qint64> ids(const QList<ProcessoCorte> &linhas)
{
    QList<qint64> out;
    for (const ProcessoCorte &l : linhas) {
        out << l.processoId();
    }
    return out;
}

inline ProcessoCorte linhaDe(const HomeScreenState &estado, qint64 id)
{
    for (const ProcessoCorte &l : estado.processos()) {
        if (l.processoId() == id) {
            return l;
        }
    }
    qFatal("process %lld not listed", static_cast<long long>(id));
}

// Notices given, in order.
inline QStringList avisos(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &args : spy) {
        out << args.at(0).toString();
    }
    return out;
}

} // namespace WorkspaceTest
