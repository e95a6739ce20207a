#pragma once

#include <QLoggingCategory>

// Debug-console lines of the application, written to stderr. One category per area; never log a
// password or a session token under any of them.
Q_DECLARE_LOGGING_CATEGORY(lcSoap)     // "zerna.soap": the job-service client
Q_DECLARE_LOGGING_CATEGORY(lcSettings) // "zerna.settings": the settings store
Q_DECLARE_LOGGING_CATEGORY(lcJournal)  // "zerna.journal": the send journal and its outbox
