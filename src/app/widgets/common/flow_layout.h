/*
 * A layout whose height follows from its width, with items kept in the order they were added.
 */
#pragma once

#include <QLayout>

// Items left to right, wrapping onto further lines; the same spacing both ways.
class FlowLayout final : public QLayout {
public:
    explicit FlowLayout(QWidget *parent = nullptr, int spacing = 10);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    // Returns the height needed, margins included; moves the items only when `apply` is true.
    int _arrange(const QRect &rect, bool apply) const;

    // Owned until `takeAt` hands one out.
    QList<QLayoutItem *> _items;
    int _spacing;
};
