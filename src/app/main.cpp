#include "main.h"

#include <QLabel>

// Placeholder until the root object arrives.
extern "C" Q_DECL_EXPORT QWidget *zerna_create_root_view(QWidget *window)
{
    return new QLabel(QStringLiteral("Zerna"), window);
}
