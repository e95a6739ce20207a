#pragma once

// The older name of openAndAwait, until its last user moves over.
#include "widgets/common/dialog_await.h"

inline QCoro::Task<std::optional<int>> abrirEAguardar(QPointer<QDialog> dialog) { return openAndAwait(dialog); }
