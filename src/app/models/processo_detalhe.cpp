/*
 * Makes enriched copies of a process detail and judges its R01 content by counting control
 * characters. Without content both counts are 0 and the file is not valid.
 */
#include "models/processo_detalhe.h"

namespace {
constexpr char16_t stx = 0x02;
constexpr char16_t etx = 0x03;
} // namespace

qint64 countControlChar(const QString &text, char16_t code) { return text.count(QChar(code)); }

ProcessoDetalhe ProcessoDetalhe::copyWith(const Changes &changes) const
{
    Values v = _v;
    if (changes.chapaSvgs) {
        v.chapaSvgs = *changes.chapaSvgs;
    }
    // The optional itself is assigned, so a given empty string is stored as present, not as
    // absent.
    if (changes.r01Conteudo) {
        v.r01Conteudo = changes.r01Conteudo;
    }
    if (changes.r01Nome) {
        v.r01Nome = changes.r01Nome;
    }
    if (changes.r01ChapaNo) {
        v.r01ChapaNo = changes.r01ChapaNo;
    }
    return ProcessoDetalhe(std::move(v));
}

qint64 ProcessoDetalhe::quantidadeStx() const { return _v.r01Conteudo ? countControlChar(*_v.r01Conteudo, stx) : 0; }

qint64 ProcessoDetalhe::quantidadeEtx() const { return _v.r01Conteudo ? countControlChar(*_v.r01Conteudo, etx) : 0; }

bool ProcessoDetalhe::r01Valido() const
{
    if (!_v.r01Conteudo) {
        return false;
    }
    const qint64 nStx = quantidadeStx();
    const qint64 nEtx = quantidadeEtx();
    // Two STX and two ETX pass; two and one do not, nor do zero and zero.
    return nStx > 0 && nEtx > 0 && nStx == nEtx;
}
