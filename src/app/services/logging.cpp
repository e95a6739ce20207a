/*
 * Defines the logging categories under the names that Qt's logging rules use.
 */
#include "services/logging.h"

Q_LOGGING_CATEGORY(lcSoap, "zerna.soap")
Q_LOGGING_CATEGORY(lcSettings, "zerna.settings")
Q_LOGGING_CATEGORY(lcJournal, "zerna.journal")
