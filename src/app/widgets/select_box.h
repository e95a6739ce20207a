#pragma once

#include <QComboBox>

// A drop-down list in the application's look: bordered like the text fields, with a chevron.
class SelectBox final : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent *event) override;
};
