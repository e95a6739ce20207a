/*
 * Draws a read-only table whose height always follows its content, leaving vertical scrolling to
 * whatever contains it. The constructor fixes the columns and measures; setLinhas() fills the
 * cells, and both end in _ajustar(), as does each resize. That method sets column widths, then row
 * heights, then the table's own height, in that order because wrapping depends on the widths. The
 * delegate paints the cells itself, breaking the text into lines with linhas() under the same line
 * limit that _ajustar() uses for the heights.
 */
#include "widgets/common/tabela_dados.h"

#include "widgets/theme.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextLayout>

namespace {

// Lays `text` out in `width`, at most `maxLines` lines, the last one cut with an ellipsis when
// text remains. Gives the lines' texts.
QStringList linhas(const QString &text, const QFont &font, int width, int maxLines)
{
    const QFontMetrics fm(font);
    // On a single line a line break becomes a space, so the text after it still shows, up to the
    // ellipsis.
    if (maxLines <= 1) {
        return {fm.elidedText(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')), Qt::ElideRight, width)};
    }
    QStringList out;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        // The last line allowed takes all the text still left, not just what fits, so that
        // elidedText() has something to cut and adds the ellipsis. With maxLines 2, the first pass
        // appends a normal line and the second, with out.size() at 1, ends here.
        if (out.size() == maxLines - 1) {
            const QString rest = text.mid(line.textStart()).replace(QLatin1Char('\n'), QLatin1Char(' '));
            out.append(fm.elidedText(rest, Qt::ElideRight, width));
            break;
        }
        out.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return out;
}

class Delegate final : public QStyledItemDelegate {
public:
    Delegate(QList<TabelaDados::Coluna> colunas, QObject *parent)
        : QStyledItemDelegate(parent)
        , _colunas(std::move(colunas))
    {
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        p->save();
        // The cell is painted from scratch, without the base class, so selection and hover leave
        // no mark on it.
        p->fillRect(option.rect, Theme::surface);
        p->setPen(QColor(0xE2, 0xE8, 0xF0));
        p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        p->setPen(Theme::onSurface);
        p->setFont(option.font);
        // The gap between columns lies at the left of each cell; _ajustar() adds the same `espaco`
        // to each section to make room for it.
        const QRect r = option.rect.adjusted(TabelaDados::espaco, 0, 0, 0);
        const int maxLines = _colunas.value(index.column()).linhasMaximas;
        const QStringList shown = linhas(index.data().toString(), option.font, r.width(), maxLines);
        const int lh = QFontMetrics(option.font).lineSpacing();
        // Centres the block of lines in the row: two lines of 16 px in a 48 px row start (48 - 32)
        // / 2 = 8 px from its top.
        int y = r.top() + (r.height() - lh * int(shown.size())) / 2;
        for (const QString &line : shown) {
            p->drawText(QRect(r.left(), y, r.width(), lh), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
            y += lh;
        }
        p->restore();
    }

private:
    QList<TabelaDados::Coluna> _colunas;
};

} // namespace

TabelaDados::TabelaDados(QList<Coluna> colunas, Medidas medidas, QWidget *parent)
    : QTableWidget(parent)
    , _colunas(std::move(colunas))
    , _medidas(medidas)
{
    setColumnCount(int(_colunas.size()));
    QStringList titulos;
    for (const Coluna &c : _colunas) {
        titulos.append(c.titulo);
    }
    setHorizontalHeaderLabels(titulos);
    // The delegate holds its own copy of the columns, which is enough because they don't change
    // after construction. The table owns it as its parent.
    setItemDelegate(new Delegate(_colunas, this));
    // Set before _ajustar() runs at the end, since the row heights are measured with this font.
    if (_medidas.tamanhoFonte > 0) {
        QFont f = font();
        f.setPixelSize(_medidas.tamanhoFonte);
        setFont(f);
    }
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Without this the style's minimum section size could widen a narrow column beyond the width
    // asked for.
    horizontalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setFixedHeight(_medidas.alturaCabecalho);
    horizontalHeader()->setTextElideMode(Qt::ElideRight);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setShowGrid(false);
    setWordWrap(true);
    setFrameShape(QFrame::NoFrame);
    // The table is made as tall as its rows, so there is nothing to scroll vertically; _ajustar()
    // must keep that true.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The three-string arg() fills %1 to %3 in one go; each later arg() takes the lowest marker
    // still left, so the gap goes to %4 and the surface colour to %5. Keep that order.
    setStyleSheet(QStringLiteral("QHeaderView::section { background: %1; color: %2; font-weight: 700; border: none;"
                                 " border-bottom: 1px solid %3; padding-left: %4px; }"
                                 "TabelaDados { background: %5; }")
                      .arg(Theme::headerFill.name(), Theme::onSurface.name(), Theme::outline.name())
                      .arg(espaco)
                      .arg(Theme::surface.name()));
    _ajustar();
}

// Replaces the rows shown. A row with fewer texts than columns gets empty cells, and texts beyond
// the last column are ignored. `dicas` may be shorter than `linhas`: the rows past its end have no
// tooltip.
void TabelaDados::setLinhas(const QList<QStringList> &linhas, const QStringList &dicas)
{
    setRowCount(int(linhas.size()));
    for (int r = 0; r < linhas.size(); ++r) {
        const QStringList &cells = linhas.at(r);
        for (int c = 0; c < _colunas.size(); ++c) {
            auto *item = new QTableWidgetItem(cells.value(c));
            if (_colunas.at(c).largura == 0 && r < dicas.size() && !dicas.at(r).isEmpty()) {
                item->setToolTip(dicas.at(r));
            }
            // The table takes ownership of the item and deletes the one it replaces.
            setItem(r, c, item);
        }
    }
    _ajustar();
}

// With the default measures, a box 1200 px wide gives 1200 - 760 = 440. One 800 px wide counts as
// 980 and gives 220, and the table then scrolls sideways.
int TabelaDados::larguraFlexivel() const
{
    return qMax(_medidas.flexivelMinima, larguraTabela() - _medidas.larguraFixa);
}

void TabelaDados::resizeEvent(QResizeEvent *event)
{
    QTableWidget::resizeEvent(event);
    _ajustar();
}

// Must run after anything that changes the texts, the font or the width, as all the sizes are
// worked out again from these.
void TabelaDados::_ajustar()
{
    const int flex = larguraFlexivel();
    for (int c = 0; c < _colunas.size(); ++c) {
        const Coluna &col = _colunas.at(c);
        // A flexible column of 220 becomes a section of 232, or 244 when it is the last one.
        int section = (col.largura == 0 ? flex : col.largura) + espaco;
        if (c == _colunas.size() - 1) {
            section += espaco; // the margin at the end of the row
        }
        horizontalHeader()->resizeSection(c, section);
    }
    // Each row as tall as its wrapping column needs, within the least and most heights.
    const QFontMetrics fm(font());
    int total = _medidas.alturaCabecalho;
    for (int r = 0; r < rowCount(); ++r) {
        int lines = 1;
        for (int c = 0; c < _colunas.size(); ++c) {
            const Coluna &col = _colunas.at(c);
            if (col.linhasMaximas > 1 && item(r, c) != nullptr) {
                // The 10000 is just a height no text should reach, so only the width limits the
                // wrapping.
                const QRect need = fm.boundingRect(QRect(0, 0, col.largura == 0 ? flex : col.largura, 10000),
                                                   Qt::TextWordWrap | Qt::TextWrapAnywhere, item(r, c)->text());
                // The text counts for at least one line and at most the column's limit; the row
                // takes the largest count among its wrapping columns.
                lines = qMax(lines, qMin(col.linhasMaximas, qMax(1, need.height() / fm.lineSpacing())));
            }
        }
        // With a 16 px line and the default measures, one line asks for 32 and is raised to 38;
        // two lines ask for 48 and fit exactly.
        const int h = qBound(_medidas.alturaMinimaLinha, lines * fm.lineSpacing() + 16, _medidas.alturaMaximaLinha);
        if (rowHeight(r) != h) {
            setRowHeight(r, h);
        }
        total += h;
    }
    int contentWidth = 0;
    for (int c = 0; c < _colunas.size(); ++c) {
        contentWidth += horizontalHeader()->sectionSize(c);
    }
    // The horizontal bar takes its height from inside the table, so without this addition it would
    // cover part of the last row.
    if (contentWidth > width() && width() > 0) {
        total += horizontalScrollBar()->sizeHint().height();
    }
    // Changing the height brings another resizeEvent() and so another call here. That call finds
    // the same total and stops, which is what ends the recursion.
    if (height() != total) {
        setFixedHeight(total);
    }
}

QSize TabelaDados::sizeHint() const { return {_medidas.larguraMinima, height()}; }

// A zero width lets a layout make the table narrower than `larguraMinima`; the sideways scrolling
// depends on it.
QSize TabelaDados::minimumSizeHint() const { return {0, height()}; }
