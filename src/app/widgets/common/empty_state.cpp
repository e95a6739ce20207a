/*
 * Shows a message in a themed frame; the inner label holds the only copy of the text, which
 * `message` reads back.
 */
#include "widgets/common/empty_state.h"

#include "widgets/theme.h"

#include <QLabel>
#include <QVBoxLayout>

EmptyState::EmptyState(const QString &message, QWidget *parent)
    : QFrame(parent)
    , _label(new QLabel(message, this))
{
    setObjectName(QStringLiteral("emptyState"));
    setAttribute(Qt::WA_StyledBackground);
    // The selector names the class so that the border does not reach the label, which is itself a
    // `QFrame`.
    setStyleSheet(QStringLiteral("EmptyState { background: %1; border: 1px solid %2; border-radius: 12px; }")
                      .arg(Theme::surface.name(), Theme::outline.name()));
    // `Maximum` stops the box from growing taller than its text needs.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    _label->setObjectName(QStringLiteral("emptyStateText"));
    _label->setWordWrap(true);
    _label->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::onSurfaceVariant.name()));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(_label);
}

void EmptyState::setMessage(const QString &message) { _label->setText(message); }

QString EmptyState::message() const { return _label->text(); }
