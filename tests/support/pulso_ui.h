#pragma once

// The UI thread's longest hold-up while a test runs, measured the same way by every test that
// checks it.

#include "support/hold_sampler.h"

#include <QFile>
#include <QList>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <vector>

// The longest time the UI thread could not turn its event loop, from the gaps between ticks of a
// 10 ms timer. Left out of each gap is what was the machine's doing, not a blocked thread: the
// time the thread was ready but waiting for a core, the time a processor stood still (a virtual
// machine's processor held by its host: the guest cannot see it, but a helper thread bound to
// that processor, which only sleeps and wakes, sees the same gap), and a gap in which the thread
// waited for pages from disk.
class Pulso final {
public:
    using Relogio = std::chrono::steady_clock;

    Pulso()
    {
        cpu_set_t permitidos;
        CPU_ZERO(&permitidos);
        ::sched_getaffinity(0, sizeof permitidos, &permitidos);
        std::vector<int> cpus;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &permitidos)) {
                cpus.push_back(cpu);
            }
        }
        _paragens.resize(cpus.size()); // before any helper starts: they only touch their own entry
        for (std::size_t indice = 0; indice < cpus.size(); ++indice) {
            const int cpu = cpus[indice];
            _vigias.emplace_back([this, cpu, indice] {
                cpu_set_t so;
                CPU_ZERO(&so);
                CPU_SET(cpu, &so);
                ::pthread_setaffinity_np(::pthread_self(), sizeof so, &so);
                constexpr auto passo = std::chrono::milliseconds(2);
                Relogio::time_point antes = Relogio::now();
                while (!_parar.load()) {
                    std::this_thread::sleep_for(passo);
                    const Relogio::time_point agora = Relogio::now();
                    if (agora - antes > passo + std::chrono::milliseconds(8)) {
                        const std::lock_guard lock(_mutex);
                        _paragens[indice].push_back({antes + passo, agora});
                    }
                    antes = agora;
                }
            });
        }
        _anterior = contadores();
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(10);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            _amostras.tick();
            _maior = std::max(_maior, intervalo());
            _anterior = contadores();
        });
        _timer.start();
    }
    ~Pulso()
    {
        _parar = true;
        for (std::thread &t : _vigias) {
            t.join();
        }
    }
    Q_DISABLE_COPY_MOVE(Pulso)

    // Beyond the 10 ms period itself, up to now.
    qint64 maiorPausa() const { return std::max<qint64>(0, std::max(_maior, intervalo()) - 10); }

private:
    struct Contadores {
        Relogio::time_point quando;
        qint64 esperaNs = 0;       // runnable but not running
        qint64 faltasDePagina = 0; // major faults: pages read from disk
    };
    static Contadores contadores()
    {
        Contadores c;
        QFile sched(QStringLiteral("/proc/thread-self/schedstat"));
        if (sched.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> campos = sched.readAll().split(' ');
            c.esperaNs = campos.size() > 1 ? campos.at(1).toLongLong() : 0;
        }
        QFile stat(QStringLiteral("/proc/thread-self/stat"));
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray texto = stat.readAll();
            const QList<QByteArray> campos = texto.mid(texto.lastIndexOf(')') + 2).split(' ');
            c.faltasDePagina = campos.size() > 9 ? campos.at(9).toLongLong() : 0;
        }
        c.quando = Relogio::now();
        return c;
    }
    // The last gap in milliseconds, without what the machine took.
    qint64 intervalo() const
    {
        const Contadores c = contadores();
        if (c.faltasDePagina != _anterior.faltasDePagina) {
            return 0;
        }
        Relogio::duration parada{}; // the longest a processor stood still within the gap
        {
            const std::lock_guard lock(_mutex);
            for (const auto &porCpu : _paragens) {
                Relogio::duration desta{};
                for (const auto &[inicio, fim] : porCpu) {
                    const auto a = std::max(inicio, _anterior.quando);
                    const auto b = std::min(fim, c.quando);
                    if (b > a) {
                        desta += b - a;
                    }
                }
                parada = std::max(parada, desta);
            }
        }
        const auto fila = std::chrono::nanoseconds(c.esperaNs - _anterior.esperaNs);
        const auto retido = (c.quando - _anterior.quando) - std::max<Relogio::duration>(parada, fila);
        return std::chrono::duration_cast<std::chrono::milliseconds>(retido).count();
    }

    HoldSampler _amostras; // stacks of long holds, when asked for (see hold_sampler.h)
    QTimer _timer;
    Contadores _anterior;
    qint64 _maior = 0;
    std::vector<std::thread> _vigias;
    std::atomic_bool _parar{false};
    mutable std::mutex _mutex;
    std::vector<std::vector<std::pair<Relogio::time_point, Relogio::time_point>>> _paragens; // by processor
};
