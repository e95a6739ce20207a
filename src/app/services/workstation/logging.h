#pragma once

#include <QLoggingCategory>

// Lines of the application, written to stderr and to the log file (services/log_file.h). One
// category per area; never log a password or a session token under any of them.
Q_DECLARE_LOGGING_CATEGORY(lcSoap)     // "zerna.soap": the job-service client
Q_DECLARE_LOGGING_CATEGORY(lcSettings) // "zerna.settings": the settings store
Q_DECLARE_LOGGING_CATEGORY(lcJournal)  // "zerna.journal": the send journal and its outbox
Q_DECLARE_LOGGING_CATEGORY(lcSend)     // "zerna.send": each send to a table and its registration
Q_DECLARE_LOGGING_CATEGORY(lcApp)      // "zerna.app": start, version, folders
