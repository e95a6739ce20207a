#pragma once

#include <QString>

// Where the program keeps its files for this user: the settings, the send journal and the log.
struct AppFolders {
    QString definicoes; // the settings file
    QString envios;     // the send journal's file (it may not exist yet)
    QString registo;    // the log file being written, or where it would be
};

AppFolders appFolders();
