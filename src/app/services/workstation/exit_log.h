#pragma once

// The end of a run, for whoever reads the log file afterwards: a line when the event loop ends
// ("Zerna a terminar."), and before it the termination signal that asked for it. SIGTERM, SIGINT
// and SIGHUP end the event loop as closing the window does, so the program still ends through its
// own path (sends stopped, journal closed); a second such signal ends it at once.
namespace ExitLog {

// Once, after the log file is installed and the application object exists.
void instalar();

} // namespace ExitLog
