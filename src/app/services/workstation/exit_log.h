#pragma once

// The end of a run, for whoever reads the log file afterwards: a line when the event loop ends
// ("Zerna a terminar."), and before it the termination signal that asked for it. The signals
// themselves are the host's: it hands them to the session-end entry, which stops the sends and
// ends the program through its own path.
namespace ExitLog {

// Once, after the log file is installed and the application object exists.
void instalar();

// A termination signal (SIGTERM, SIGINT, SIGHUP) reached the program: "Sinal SIGTERM recebido.".
void sinalRecebido(int sinal);

// The exit code of a run that a signal ended: the shell's convention, 128 plus the signal.
constexpr int codigoDeSaida(int sinal) { return 128 + sinal; }

} // namespace ExitLog
