#include "widgets/common/empty_state.h"

#include "widgets/theme.h"

#include <QLabel>
#include <QVBoxLayout>

EmptyState::EmptyState(const QString &message, QWidget *parent)
    : QFrame(parent)
    , label_(new QLabel(message, this))
{
    setObjectName(QStringLiteral("emptyState"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("EmptyState { background: %1; border: 1px solid %2; border-radius: 12px; }")
                      .arg(Theme::surface.name(), Theme::outline.name()));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    label_->setObjectName(QStringLiteral("emptyStateText"));
    label_->setWordWrap(true);
    label_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::onSurfaceVariant.name()));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(label_);
}

void EmptyState::setMessage(const QString &message) { label_->setText(message); }

QString EmptyState::message() const { return label_->text(); }
