#pragma once

// What the UI thread was doing when it was held: a watchdog thread that, while the UI thread's
// ticks are late, interrupts it every few milliseconds and records its call stack. Used by Pulso
// when ZERNA_HOLD_STACKS names a file: each hold longer than ZERNA_HOLD_STACKS_MS (default 30)
// appends its samples there, one frame a line as module(+offset) for addr2line, so a hold seen
// under load is traced to its code instead of guessed at.

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <thread>
#include <time.h>
#include <vector>

class HoldSampler final {
public:
    // Started on the UI thread; nothing when ZERNA_HOLD_STACKS is not set.
    HoldSampler()
    {
        const QByteArray ficheiro = qgetenv("ZERNA_HOLD_STACKS");
        if (ficheiro.isEmpty()) {
            return;
        }
        _limite = std::chrono::milliseconds(qEnvironmentVariableIntValue("ZERNA_HOLD_STACKS_MS") > 0
                                                ? qEnvironmentVariableIntValue("ZERNA_HOLD_STACKS_MS")
                                                : 30);
        _saida = std::fopen(ficheiro.constData(), "a");
        if (!_saida) {
            return;
        }
        void *aquecer[4];
        ::backtrace(aquecer, 4); // loads the unwinder now, not inside the signal handler
        struct sigaction acao {};
        acao.sa_handler = &HoldSampler::aoSinal;
        acao.sa_flags = SA_RESTART;
        ::sigemptyset(&acao.sa_mask);
        ::sigaction(SIGURG, &acao, nullptr);
        _ui = ::pthread_self();
        tick();
        _vigia = std::thread([this] { vigiar(); });
    }
    ~HoldSampler()
    {
        if (!_vigia.joinable()) {
            return;
        }
        _parar = true;
        _vigia.join();
        std::fclose(_saida);
    }
    HoldSampler(const HoldSampler &) = delete;
    HoldSampler &operator=(const HoldSampler &) = delete;

    // From the UI thread's timer.
    void tick() { _ultimo.store(agora()); }

private:
    static constexpr int kFrames = 48;
    struct Amostra {
        std::chrono::nanoseconds quando{};
        std::vector<void *> frames;
    };

    static std::chrono::nanoseconds agora()
    {
        timespec t{};
        ::clock_gettime(CLOCK_MONOTONIC, &t);
        return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    }

    static inline void *s_frames[kFrames];
    static inline std::atomic<int> s_contagem{-1};

    static void aoSinal(int) { s_contagem.store(::backtrace(s_frames, kFrames)); }

    void vigiar()
    {
        std::vector<Amostra> amostras;
        std::chrono::nanoseconds inicio{};
        while (!_parar.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const std::chrono::nanoseconds ultimo = _ultimo.load();
            const std::chrono::nanoseconds atraso = agora() - ultimo;
            if (atraso > std::chrono::milliseconds(15)) {
                if (amostras.empty()) {
                    inicio = ultimo;
                }
                s_contagem.store(-1);
                ::pthread_kill(_ui, SIGURG);
                for (int i = 0; i < 200 && s_contagem.load() < 0; ++i) {
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                }
                const int n = s_contagem.load();
                if (n > 0) {
                    amostras.push_back({agora() - inicio, std::vector<void *>(s_frames, s_frames + n)});
                }
            } else if (!amostras.empty()) {
                escrever(amostras, ultimo - inicio);
                amostras.clear();
            }
        }
    }

    void escrever(const std::vector<Amostra> &amostras, std::chrono::nanoseconds duracao)
    {
        if (duracao < _limite) {
            return;
        }
        std::fprintf(_saida, "== hold of %lld ms, %zu samples\n",
                     static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(duracao).count()),
                     amostras.size());
        for (const Amostra &a : amostras) {
            std::fprintf(
                _saida, "-- at %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(a.quando).count()));
            for (void *f : a.frames) {
                Dl_info info{};
                if (::dladdr(f, &info) && info.dli_fname) {
                    std::fprintf(
                        _saida, "   %s(+%#lx) %s\n", info.dli_fname,
                        static_cast<unsigned long>(static_cast<char *>(f) - static_cast<char *>(info.dli_fbase)),
                        info.dli_sname ? info.dli_sname : "");
                } else {
                    std::fprintf(_saida, "   %p\n", f);
                }
            }
        }
        std::fflush(_saida);
    }

    std::FILE *_saida = nullptr;
    std::chrono::milliseconds _limite{30};
    pthread_t _ui{};
    std::thread _vigia;
    std::atomic_bool _parar{false};
    std::atomic<std::chrono::nanoseconds> _ultimo{};
};
