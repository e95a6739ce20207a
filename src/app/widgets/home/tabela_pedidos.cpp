/*
 * Draws the table of processes and reports which row the user picks. Rows and the selected id are
 * kept in TabelaPedidosModel; the view's own selection is off, and a click, Enter or Space just
 * emits selecionar. setSelecionado is what moves the highlight: it stores the id and runs an
 * animation whose value, _realce, Delegate::paint reads as the strength of the row's colour.
 * Column widths come from largurasColunas and are applied at construction, after new rows and on
 * resize.
 */
#include "widgets/home/tabela_pedidos.h"

#include "l10n/app_localizations.h"
#include "widgets/app_localizations_scope.h"
#include "widgets/home/tabela_pedidos_model.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVariantAnimation>

namespace {

constexpr int larguraSel = 42;
constexpr int larguraIntervalo = 16;
constexpr int paddingCelula = 10;
// Shares of the flexible width, by column; 0 for the two fixed ones.
// "Mesa" holds one digit: the others give it a little of their share, so the 1260 px minimum stays.
constexpr int flex[TabelaPedidosModel::Colunas] = {0, 10, 6, 20, 10, 8, 8, 12, 12, 15, 0, 20};

struct CoresChip {
    QColor fundo;
    QColor texto;
};

CoresChip coresChip(TabelaPedidosModel::Chip chip)
{
    switch (chip) {
    case TabelaPedidosModel::Chip::Pronto:
        return {QColor(0xDC, 0xFC, 0xE7), QColor(0x16, 0x65, 0x34)};
    case TabelaPedidosModel::Chip::SemR01:
        return {QColor(0xFE, 0xF3, 0xC7), QColor(0x92, 0x40, 0x0E)};
    case TabelaPedidosModel::Chip::SemSvg:
        return {QColor(0xE0, 0xF2, 0xFE), QColor(0x07, 0x59, 0x85)};
    case TabelaPedidosModel::Chip::PorVerificar:
        // Neutral: white with the outline's grey, apart from the grey of "Sem R01/SVG".
        return {QColor(0xFF, 0xFF, 0xFF), QColor(0x64, 0x74, 0x8B)};
    case TabelaPedidosModel::Chip::SemArquivos:
        // Shares the grey after the switch with a number that matches no case.
        break;
    }
    return {QColor(0xF1, 0xF5, 0xF9), QColor(0x47, 0x55, 0x69)};
}

// Mixes channel by channel: t = 0 gives a, t = 1 gives b, and 0.5 between 1.0 and 0.6 gives 0.8.
// Alpha is not carried over, so the result is opaque.
QColor misturar(const QColor &a, const QColor &b, qreal t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}

// Draws every cell itself: background (fading to light blue on the selected row), the check box,
// the files chip and one elided line of text; the 1 px line under each row.
class Delegate final : public QStyledItemDelegate {
public:
    explicit Delegate(TabelaPedidos *table)
        : QStyledItemDelegate(table)
        , _table(table)
    {
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool selecionado = index.data(TabelaPedidosModel::SelecionadoRole).toBool();
        const QRect r = option.rect;
        // The view paints its cells with one painter, so the pen, font and antialiasing set below
        // must be undone by restore.
        p->save();
        // Only the selected row mixes in the fade; a row that loses the selection turns plain at
        // its next repaint.
        p->fillRect(r, selecionado ? misturar(Theme::surface, Theme::selectedRow, _table->realce()) : Theme::surface);
        p->setPen(QColor(0xE2, 0xE8, 0xF0));
        p->drawLine(r.bottomLeft(), r.bottomRight());
        // Compared by row, not by cell: each cell draws its own stretch and together they run
        // across the table.
        if (index.row() == _table->currentIndex().row() && _table->hasFocus()) {
            // The keyboard's row: a thin frame, apart from the selection's colour.
            p->setPen(QPen(Theme::primary, 1, Qt::DotLine));
            p->drawLine(r.topLeft(), r.topRight());
            // One pixel higher, so the dots do not cover the grey line of the row.
            p->drawLine(r.bottomLeft() - QPoint(0, 1), r.bottomRight() - QPoint(0, 1));
        }

        const int column = index.column();
        if (column == TabelaPedidosModel::Sel) {
            // A picture of a check box, not a control: a click on it reaches the table as a click
            // on any other cell.
            QStyleOptionButton box;
            box.state = QStyle::State_Enabled | (selecionado ? QStyle::State_On : QStyle::State_Off);
            const int s = 18;
            box.rect = QRect(r.left() + (r.width() - s) / 2, r.top() + (r.height() - s) / 2, s, s);
            QStyle *style = _table->style();
            style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p, _table);
        } else if (column == TabelaPedidosModel::Arquivos) {
            const auto chip = TabelaPedidosModel::Chip(index.data(TabelaPedidosModel::ChipRole).toInt());
            const CoresChip cores = coresChip(chip);
            QFont f = option.font;
            f.setPixelSize(12);
            f.setWeight(QFont::DemiBold);
            p->setFont(f);
            const QFontMetrics fm(f);
            const QString text = index.data().toString();
            // The chip has 10 px of padding outside and 10 inside at each end. A cell of 120
            // leaves 100 for the chip and 80 for its text; a text of 50 makes a chip of 70. The
            // radius of 12 is half the height of 24, which rounds the ends fully.
            const int room = r.width() - 2 * paddingCelula;
            const QString shown = fm.elidedText(text, Qt::ElideRight, qMax(0, room - 20));
            const QRect chipRect(r.left() + paddingCelula, r.top() + (r.height() - 24) / 2,
                                 qMin(room, fm.horizontalAdvance(shown) + 20), 24);
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(Qt::NoPen);
            p->setBrush(cores.fundo);
            p->drawRoundedRect(chipRect, 12, 12);
            p->setPen(cores.texto);
            p->drawText(chipRect, Qt::AlignCenter, shown);
        } else if (column != TabelaPedidosModel::Intervalo) {
            QFont f = option.font;
            // Bold text is usually wider, so a text can be cut on the selected row and whole on
            // the others.
            f.setWeight(selecionado ? QFont::Bold : QFont::Medium);
            p->setFont(f);
            p->setPen(index.data(TabelaPedidosModel::SecundarioRole).toBool() ? Theme::onSurfaceVariant
                                                                              : Theme::onSurface);
            const QRect textRect = r.adjusted(paddingCelula, 0, -paddingCelula, 0);
            const QString shown = QFontMetrics(f).elidedText(index.data().toString(), Qt::ElideRight, textRect.width());
            p->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
        }
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // The width is left at 0 because largurasColunas decides it, not the contents.
        return {0, TabelaPedidos::alturaLinha};
    }

    // A cell cut with an ellipsis shows its whole text in a tooltip; a whole one shows none.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        if (event->type() != QEvent::ToolTip || !index.isValid()) {
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        }
        const QString text = index.data().toString();
        // Font and room must match those in paint, or the tooltip would miss cut texts or show for
        // whole ones. In a cell of 120 the limit is 100, and 80 for a chip.
        QFont f = option.font;
        int room = option.rect.width() - 2 * paddingCelula;
        if (index.column() == TabelaPedidosModel::Arquivos) {
            f.setPixelSize(12);
            f.setWeight(QFont::DemiBold);
            room -= 20;
        } else {
            f.setWeight(index.data(TabelaPedidosModel::SelecionadoRole).toBool() ? QFont::Bold : QFont::Medium);
        }
        if (!text.isEmpty() && QFontMetrics(f).horizontalAdvance(text) > room) {
            // Given the cell's rectangle, the tooltip closes once the pointer leaves the cell.
            QToolTip::showText(event->globalPos(), text, view->viewport(), option.rect);
        } else {
            QToolTip::hideText();
        }
        // True even when nothing is shown: the event counts as handled either way.
        return true;
    }

private:
    TabelaPedidos *_table;
};

} // namespace

TabelaPedidos::TabelaPedidos(QWidget *parent)
    : QTableView(parent)
    , _model(nullptr)
    , _fade(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("tabelaPedidos"));
    _model = new TabelaPedidosModel(AppLocalizationsScope::of(this), this);
    // Set before the columns are sized at the end of the constructor, since the header has no
    // sections until the model gives it columns.
    setModel(_model);
    setItemDelegate(new Delegate(this));
    // The current cell still moves in this mode, and keyPressEvent and the dotted frame depend on
    // it.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setMouseTracking(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Kept visible so that a change in the number of rows does not alter the viewport's width, and
    // the columns with it.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Tab goes on to the next widget instead of the next cell.
    setTabKeyNavigation(false);

    // Every row the same height: the view never measures rows.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(alturaLinha);
    verticalHeader()->setMinimumSectionSize(alturaLinha);
    QHeaderView *header = horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setStretchLastSection(false);
    header->setHighlightSections(false);
    header->setSectionsClickable(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Lowered to the narrowest column; a larger minimum would widen the gap and upset the sum of
    // the widths.
    header->setMinimumSectionSize(larguraIntervalo);
    header->setFixedHeight(40);
    setStyleSheet(
        QStringLiteral("TabelaPedidos { background: %1; border: 1px solid %2; border-radius: 0; }"
                       "QHeaderView::section { background: %3; color: %4; font-weight: 700; border: none;"
                       " border-bottom: 1px solid %2; padding-left: %5px; }")
            .arg(Theme::surface.name(), Theme::outline.name(), Theme::headerFill.name(), Theme::onSurface.name())
            .arg(paddingCelula));

    _fade->setDuration(duracaoRealceMs);
    _fade->setStartValue(0.0);
    _fade->setEndValue(1.0);
    connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        _realce = value.toReal();
        // The colour is computed while painting, so each step of the fade needs a repaint to be
        // seen.
        viewport()->update();
    });

    connect(this, &QTableView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid()) {
            emit selecionar(_model->processo(index.row()));
        }
    });
    _ajustarColunas();
}

void TabelaPedidos::setProcessos(QList<ProcessoCorte> processos)
{
    _model->setProcessos(std::move(processos));
    _ajustarColunas();
}

void TabelaPedidos::setSelecionado(const QString &processoIdTexto)
{
    // Choosing the selected process again must not replay the fade.
    if (processoIdTexto == _model->selecionado()) {
        return;
    }
    _model->setSelecionado(processoIdTexto);
    // An empty id means no selection, so there is no row to fade in.
    if (!processoIdTexto.isEmpty()) {
        // Back to zero before the next paint, or the new row could flash in its full colour. The
        // stop matters too: start does nothing on an animation that is still running.
        _realce = 0.0;
        _fade->stop();
        _fade->start();
    }
}

QList<int> TabelaPedidos::largurasColunas(int largura)
{
    // A narrower viewport keeps the minimum width and scrolls sideways.
    const int w = qMax(largura, larguraMinima);
    int flexTotal = 0;
    for (int f : flex) {
        flexTotal += f;
    }
    // With w at 1260 this leaves 1202 for shares that add up to 121. A share of 10 gets 1202 * 10
    // / 121 = 99, and the columns before the last use 1058, so the last takes 202 where its share
    // of 20 alone would give 198.
    const int livre = w - larguraSel - larguraIntervalo;
    QList<int> larguras;
    int usado = 0;
    for (int c = 0; c < TabelaPedidosModel::Colunas; ++c) {
        int cw = 0;
        if (c == TabelaPedidosModel::Sel) {
            cw = larguraSel;
        } else if (c == TabelaPedidosModel::Intervalo) {
            cw = larguraIntervalo;
        } else if (c == TabelaPedidosModel::Colunas - 1) {
            cw = w - usado; // the rounding remainder goes to the last column
        } else {
            // Multiplied before dividing, because in whole numbers flex[c] / flexTotal would be 0.
            cw = livre * flex[c] / flexTotal;
        }
        usado += cw;
        larguras.append(cw);
    }
    return larguras;
}

void TabelaPedidos::_ajustarColunas()
{
    const QList<int> larguras = largurasColunas(viewport()->width());
    for (int c = 0; c < larguras.size(); ++c) {
        // Sections that already have their width are skipped, which spares the header needless
        // resizing.
        if (horizontalHeader()->sectionSize(c) != larguras.at(c)) {
            horizontalHeader()->resizeSection(c, larguras.at(c));
        }
    }
}

void TabelaPedidos::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    _ajustarColunas();
}

void TabelaPedidos::keyPressEvent(QKeyEvent *event)
{
    // These keys send the same signal as a click. The rest, arrows included, go to the base class,
    // which moves the current cell without choosing a process.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
        && currentIndex().isValid()) {
        emit selecionar(_model->processo(currentIndex().row()));
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

// paint looks at the current row, so a move up or down changes the look of whole rows, not just of
// the two cells named here.
void TabelaPedidos::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // The keyboard's frame spans the whole row.
    viewport()->update();
}
