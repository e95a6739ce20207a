#pragma once

#include <QLabel>

// One line of text cut with an ellipsis at the width it is given; text() keeps the whole text,
// and a cut text shows whole as the tooltip (a printer or queue name is never lost to the width).
class ElidedLabel final : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);
    ElidedLabel(const QString &text, QWidget *parent = nullptr);

    void setFullText(const QString &text);
    const QString &fullText() const { return _text; }
    // What is drawn: the text or its cut form.
    QString shownText() const;

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString _text;
};
