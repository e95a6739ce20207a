/*
 * Places four label-and-value cards by hand, because their arrangement changes with the width.
 * heightForWidth is the one place where the total height is worked out: the size hints report it
 * to the parent layout, and _dispor divides it back into cards on each resize. The constructor
 * fills _cards and _valores in the same order, and render writes to _valores by position.
 */
#include "widgets/home/resumo_pedido.h"

#include "l10n/app_localizations.h"
#include "widgets/app_localizations_scope.h"
#include "widgets/common/elided_label.h"
#include "widgets/theme.h"

#include <QLabel>
#include <QVBoxLayout>

ResumoPedido::ResumoPedido(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("resumoPedido"));
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    const QStringList labels{l10n.columnProcess(), l10n.columnStatus(), l10n.columnPieces(), l10n.cardWaste()};
    const QStringList names{QStringLiteral("cardProcesso"), QStringLiteral("cardEstado"), QStringLiteral("cardPecas"),
                            QStringLiteral("cardDesperdicio")};
    // The order here fixes what render writes at each index, from 0 for the process to 3 for the
    // waste. The arithmetic in _dispor also counts on four cards.
    for (int i = 0; i < labels.size(); ++i) {
        auto *card = new QWidget(this);
        card->setObjectName(names.at(i));
        card->setProperty("role", QStringLiteral("card"));
        card->setAttribute(Qt::WA_StyledBackground);
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(16, 12, 16, 12);
        column->setSpacing(6);
        auto *label = new QLabel(labels.at(i), card);
        label->setProperty("role", QStringLiteral("fieldLabel"));
        column->addWidget(label);
        auto *value = new ElidedLabel(card);
        value->setObjectName(names.at(i) + QStringLiteral("Valor"));
        QFont f = value->font();
        f.setWeight(QFont::Bold);
        f.setPixelSize(18);
        value->setFont(f);
        column->addWidget(value);
        _cards.append(card);
        _valores.append(value);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString ResumoPedido::desperdicio(double percentagem)
{
    return QString::number(percentagem, 'f', 1) + QLatin1Char('%');
}

void ResumoPedido::render(const ProcessoCorte &processo)
{
    // The table that listed it beside the number, when the service said.
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    _valores.at(0)->setFullText(processo.mesaId() > 0 ? processo.processoIdTexto() + QStringLiteral(" · ")
                                                            + l10n.tableNumber(int(processo.mesaId()))
                                                      : processo.processoIdTexto());
    _valores.at(1)->setFullText(processo.estado());
    _valores.at(2)->setFullText(processo.pecasResumo());
    _valores.at(3)->setFullText(desperdicio(processo.desperdicioPerc()));
}

int ResumoPedido::heightForWidth(int width) const
{
    // The tallest hint sets the height of them all, with 76 as the floor. If no hint exceeds 76, a
    // width of 800 gives 76 and a width of 600 gives 2 * 76 + 12 = 164.
    int card = alturaMinima;
    for (QWidget *c : _cards) {
        card = qMax(card, c->sizeHint().height());
    }
    // Narrower than one line: two by two, so the drawing below keeps its height.
    return width >= larguraLinhaUnica ? card : 2 * card + espaco;
}

QSize ResumoPedido::sizeHint() const
{
    // A width of 0 would count as stacked and ask for two rows, so the one-line width stands in
    // for it.
    return {larguraLinhaUnica, heightForWidth(width() > 0 ? width() : larguraLinhaUnica)};
}

QSize ResumoPedido::minimumSizeHint() const { return {0, heightForWidth(width() > 0 ? width() : larguraLinhaUnica)}; }

void ResumoPedido::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _dispor(width());
}

void ResumoPedido::_dispor(int width)
{
    const bool empilhado = width < larguraLinhaUnica;
    const int altura = heightForWidth(width);
    const int card = empilhado ? (altura - espaco) / 2 : altura;
    for (int i = 0; i < _cards.size(); ++i) {
        if (empilhado) {
            // At 600 wide each card is 294; with cards 76 high, the last one (i = 3) goes to x
            // 306, y 88.
            const int w = (width - espaco) / 2;
            _cards.at(i)->setGeometry((i % 2) * (w + espaco), (i / 2) * (card + espaco), w, card);
        } else {
            // 36 is the three gaps of 12: at 760 each card is 181 and the last runs from 579 to
            // 760.
            const int w = (width - 36) / 4;
            _cards.at(i)->setGeometry(i * (w + espaco), 0, w, card);
        }
    }
    if (empilhado != _empilhado) {
        // Stored before the height changes, because setFixedHeight can bring another resize event;
        // that inner pass then finds the flag and the height settled and stops.
        _empilhado = empilhado;
        setFixedHeight(altura);
    } else if (height() != altura) {
        setFixedHeight(altura);
    }
}
