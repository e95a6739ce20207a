#pragma once

#include <QString>
#include <QtGlobal>

// The program's log file, zerna.log, for the shop's IT person to find and send: every message of
// an enabled category (QT_LOGGING_RULES decides, as on the console), one line each, with the
// local time and its offset, the level and the category. The file and its folder are private to
// the user (0600, 0700); it is rotated by size, zerna.log.1 being the newest of the older files.
// Messages still go to the handler that was there before (the console).
class LogFile final {
public:
    struct Options {
        QString folder;                    // the folder; made when missing
        qint64 maxBytes = 2 * 1024 * 1024; // a file grows to at most this
        int files = 5;                     // zerna.log and at most files - 1 older ones
    };

    // On Linux the XDG state folder ($XDG_STATE_HOME or ~/.local/state) of the organisation and
    // the application; elsewhere the local application-data folder.
    static QString pastaPadrao();
    static QString nomeFicheiro() { return QStringLiteral("zerna.log"); }

    // Starts writing; false (and nothing installed) when the file cannot be opened. A second
    // call replaces the first.
    static bool instalar(const Options &options);
    // Stops writing and gives the console its handler back.
    static void desinstalar();
    // The file being written, empty when none.
    static QString caminho();
};
