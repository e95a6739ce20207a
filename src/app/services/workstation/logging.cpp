/*
 * Defines the logging categories, each with the name that filter rules match.
 */
#include "services/workstation/logging.h"

Q_LOGGING_CATEGORY(lcSoap, "zerna.soap")
Q_LOGGING_CATEGORY(lcSettings, "zerna.settings")
Q_LOGGING_CATEGORY(lcJournal, "zerna.journal")
Q_LOGGING_CATEGORY(lcSend, "zerna.send")
Q_LOGGING_CATEGORY(lcApp, "zerna.app")
