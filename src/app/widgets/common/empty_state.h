#pragma once

#include <QFrame>

class QLabel;

// A white, bordered, rounded box across the full width with a plain message.
class EmptyState final : public QFrame {
    Q_OBJECT
public:
    explicit EmptyState(const QString &message, QWidget *parent = nullptr);

    void setMessage(const QString &message);
    QString message() const;

private:
    QLabel *_label;
};
