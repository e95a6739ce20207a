#!/usr/bin/env python3
"""Regenerates the job-service fixture set: processos.json, the sheet drawings and the R01 files.

The layouts are packed here (shelf by shelf) so the drawings, the piece rows and the R01 files
describe the same cuts. Run from any folder; files are written beside this script.
"""
import json
import os

AQUI = os.path.dirname(os.path.abspath(__file__))
STX, ETX = "\x02", "\x03"
PLACA_L, PLACA_A = 3210, 2250


def empacotar(pecas, largura=PLACA_L, altura=PLACA_A, max_chapas=3, margem=10):
    """Places pieces sheet by sheet in shelves; gives (placed rows, not placed rows)."""
    colocadas, nao = [], []
    chapa, x, y, prateleira = 1, margem, margem, 0
    pos = 0
    for p in pecas:
        w, h = p["LarguraMM"], p["AlturaMM"]
        rodado = False
        if w > largura - 2 * margem and h <= largura - 2 * margem:
            w, h, rodado = h, w, True
        if w > largura - 2 * margem or h > altura - 2 * margem:
            nao.append(dict(p, Colocada="false", Rodado="false",
                            MotivoNaoColocada="Peça maior que a chapa disponível"))
            continue
        if x + w > largura - margem:
            x, y, prateleira = margem, y + prateleira + margem, 0
        if y + h > altura - margem:
            chapa, x, y, prateleira, pos = chapa + 1, margem, margem, 0, 0
        if chapa > max_chapas:
            nao.append(dict(p, Colocada="false", Rodado="false",
                            MotivoNaoColocada="Sem chapas disponíveis (máximo atingido)"))
            continue
        pos += 1
        colocadas.append(dict(p, ChapaNo=str(chapa), PosNo=str(pos), X_MM=str(x), Y_MM=str(y),
                              Rodado="true" if rodado else "false", Colocada="true",
                              _w=w, _h=h))
        x += w + margem
        prateleira = max(prateleira, h)
    return colocadas, nao


def desenhar(processo, chapa_no, colocadas, largura=PLACA_L, altura=PLACA_A):
    cores = ["#9ecae1", "#a1d99b", "#fdd0a2", "#dadaeb", "#fcbba1", "#c7e9c0"]
    linhas = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 {largura} {altura}" '
        f'width="{largura}mm" height="{altura}mm">',
        f'  <title>Processo {processo} - Chapa {chapa_no}</title>',
        f'  <rect x="0" y="0" width="{largura}" height="{altura}" fill="#f4f8fb" stroke="#1f3a5f" stroke-width="6"/>',
    ]
    for i, p in enumerate(c for c in colocadas if c["ChapaNo"] == str(chapa_no)):
        x, y, w, h = int(p["X_MM"]), int(p["Y_MM"]), p["_w"], p["_h"]
        cor = cores[i % len(cores)]
        linhas.append(f'  <g id="peca-{p["PedidoId"]}-{p["PosNo"]}">')
        linhas.append(f'    <rect x="{x}" y="{y}" width="{w}" height="{h}" fill="{cor}" stroke="#1f3a5f" stroke-width="3"/>')
        linhas.append(f'    <text x="{x + w / 2:g}" y="{y + h / 2:g}" font-family="DejaVu Sans" font-size="{max(20, min(48, w // 9))}" '
                      f'text-anchor="middle" dominant-baseline="middle">{p["PosNo"]} · {p["LarguraMM"]}×{p["AlturaMM"]}</text>')
        linhas.append('  </g>')
    linhas.append('</svg>')
    return "\n".join(linhas) + "\n"


def r01(processo, material, colocadas, obra=None, repetir=1):
    """One STX..ETX block per sheet, CR LF line ends."""
    blocos = []
    chapas = sorted({int(p["ChapaNo"]) for p in colocadas})
    for c in chapas:
        ls = [f"R01;2.1", f"PROCESSO;{processo}", f"MATERIAL;{material}", f"CHAPA;{c};{PLACA_L};{PLACA_A}"]
        if obra:
            ls.append(f"OBRA;{obra}")
        for _ in range(repetir):
            for p in (p for p in colocadas if int(p["ChapaNo"]) == c):
                ls.append(f"PECA;{p['PosNo']};{p['PedidoId']};{p['X_MM']};{p['Y_MM']};{p['_w']};{p['_h']};"
                          f"{1 if p['Rodado'] == 'true' else 0}")
                ls.append(f"CORTE;X;{int(p['X_MM']) + p['_w']};Y;{int(p['Y_MM'])};{int(p['Y_MM']) + p['_h']}")
        ls.append("FIM")
        blocos.append(STX + "\r\n".join(ls) + "\r\n" + ETX)
    return "\r\n".join(blocos) + "\r\n"


def pecas(pedido0, medidas, material_codigo, material_index):
    out = []
    for i, (w, h) in enumerate(medidas):
        out.append({"ProcessoLinhaId": str(5000 + pedido0 + i), "LinhaId": str(i + 1),
                    "PedidoId": str(pedido0 + i // 3), "TipoPedidoZerna": "VIDRO",
                    "MaterialCodigo": material_codigo, "MaterialIndex": str(material_index),
                    "LarguraMM": str(w), "AlturaMM": str(h), "AreaMM2": str(w * h),
                    "OrigemSelecao": "MANUAL", "Obrigatoria": "true", "Aceite": "true",
                    "PrioridadeOtimizacao": str(1 + i % 3), "LarguraMM_num": w, "AlturaMM_num": h})
    for p in out:
        p["LarguraMM"], p["AlturaMM"] = p.pop("LarguraMM_num"), p.pop("AlturaMM_num")
    return out


def linha_peca(p):
    q = {k: v for k, v in p.items() if not k.startswith("_")}
    q["LarguraMM"], q["AlturaMM"] = str(p["LarguraMM"]), str(p["AlturaMM"])
    return q


def escrever(rel, texto, binario=False):
    caminho = os.path.join(AQUI, rel)
    with open(caminho, "w", encoding="utf-8", newline="") as f:
        f.write(texto)


def areas(colocadas, nao, n_chapas):
    placa = PLACA_L * PLACA_A
    col = sum(p["_w"] * p["_h"] for p in colocadas)
    naoc = sum(p["LarguraMM"] * p["AlturaMM"] for p in nao)
    desp = placa * n_chapas - col
    perc = 100.0 * desp / (placa * n_chapas) if n_chapas else 0.0
    fmt = lambda v: f"{v:.2f}".replace(".", ",")
    return {"AreaPlacaMM2": str(placa), "AreaSelecionadaMM2": str(col + naoc), "AreaColocadaMM2": str(col),
            "AreaNaoColocadaMM2": str(naoc), "DesperdicioMM2": str(desp), "DesperdicioM2": fmt(desp / 1e6),
            "DesperdicioPerc": fmt(perc)}


def processo(pid, mesas, linha_extra, material, mindex, codigo, medidas, *, max_chapas=3, svg_chapas=(),
             r01_spec=None, preview=True, log=(), detalhe_extra=None):
    col, nao = empacotar(pecas(pid * 10, medidas, codigo, mindex), max_chapas=max_chapas)
    n_chapas = len({p["ChapaNo"] for p in col})
    a = areas(col, nao, n_chapas)
    linha = {"ProcessoId": str(pid), "MesaId": str(mesas[0]), "ZernaTipo": material, "MaterialIndex": str(mindex),
             "PlacaLarguraMM": str(PLACA_L), "PlacaAlturaMM": str(PLACA_A), "MaxChapas": str(max_chapas),
             "PecasSelecionadas": str(len(col) + len(nao)), "PecasColocadas": str(len(col)),
             "PecasNaoColocadas": str(len(nao)), "Estado": "PRONTO", "DesperdicioM2": a["DesperdicioM2"],
             "DesperdicioPerc": a["DesperdicioPerc"], "UltimoErro": "", "UserId": "jsilva"}
    linha.update(linha_extra)
    linha = {k: v for k, v in linha.items() if v is not None}
    cab = {k: v for k, v in linha.items() if k not in ("Cliente", "UserId", "CriadoEm", "UltimoErro")}
    cab.update({"ModoChapas": "AUTOMATICO", "CompletarComDisponiveis": "Sim",
                "EstrategiaExportacao": "POR_CHAPA"})
    cab.update(a)
    if detalhe_extra:
        cab.update(detalhe_extra)
    cab = {k: v for k, v in cab.items() if v is not None}
    chapas = []
    for c in sorted({int(p["ChapaNo"]) for p in col}):
        naquela = [p for p in col if int(p["ChapaNo"]) == c]
        ac = sum(p["_w"] * p["_h"] for p in naquela)
        chapas.append({"ChapaNo": str(c), "PlacaLarguraMM": str(PLACA_L), "PlacaAlturaMM": str(PLACA_A),
                       "AreaPlacaMM2": str(PLACA_L * PLACA_A), "AreaColocadaMM2": str(ac),
                       "DesperdicioMM2": str(PLACA_L * PLACA_A - ac),
                       "DesperdicioPerc": f"{100.0 * (PLACA_L * PLACA_A - ac) / (PLACA_L * PLACA_A):.2f}".replace(".", ",")})
    det = {"cabecalho": cab, "chapas": chapas, "pecas": [linha_peca(p) for p in col + nao]}
    out = {"mesas": list(mesas), "linha": linha, "detalhe": det, "svgChapas": {}, "log": list(log)}
    for c in svg_chapas:
        rel = f"svg/p{pid}-chapa{c}.svg"
        escrever(rel, desenhar(pid, c, col))
        out["svgChapas"][str(c)] = rel
    if preview and col:
        rel = f"svg/p{pid}-preview.svg"
        escrever(rel, desenhar(pid, 1, col))
        det["previewSvg"] = rel
    if r01_spec:
        nome, conteudo, forma, chapa = r01_spec(col)
        rel = f"r01/p{pid}.R01"
        escrever(rel, conteudo)
        out["r01"] = {"FicheiroNome": nome, "ficheiro": rel, "forma": forma}
        if chapa is not None:
            out["r01"]["ChapaNo"] = str(chapa)
    return out


def medidas_variadas(n, semente, w0=300, dw=1100, h0=250, dh=800):
    out, v = [], semente
    for _ in range(n):
        v = (v * 1103515245 + 12345) % (2 ** 31)
        w = w0 + v % dw
        v = (v * 1103515245 + 12345) % (2 ** 31)
        h = h0 + v % dh
        out.append((w, h))
    return out


def main():
    procs = []
    procs.append(processo(
        1001, [1], {"Cliente": "Vidraria Lusitana, Lda", "CriadoEm": "2026-12-14T08:15:32"},
        "FLOAT 4 INCOLOR", 3, "FL4INC", medidas_variadas(16, 7) + [(3400, 900)],
        svg_chapas=(1, 3),
        r01_spec=lambda col: ("P1001.R01", r01(1001, "FLOAT 4 INCOLOR", col), "referencia", 1),
        log=[{"LogId": "71", "ProcessoId": "1001", "Acao": "ENVIO_R01", "UserId": "jsilva",
              "DataTime": "2026-12-14T09:02:11",
              "Observacao": "Resultado=ERRO;Mesa=1;Porta=COM3;Observacao=Porta COM3 ocupada por outro programa."},
             {"LogId": "72", "ProcessoId": "1001", "Acao": "ENVIO_R01", "UserId": "jsilva",
              "DataTime": "2026-12-14T09:04:40",
              "Observacao": "Resultado=SUCESSO;Mesa=1;Porta=COM3;Observacao=R01 enviado. Arquivo=P1001.R01; Bytes=1520; Processo=1001."},
             {"LogId": "73", "ProcessoId": "1001", "Acao": "NOTA", "UserId": "amartins", "DataTime": "",
              "Observacao": "Chapa 2 partida no carregamento; repetir corte"}]))
    procs.append(processo(
        1002, [1, 2], {"Cliente": "", "CriadoEm": "2026-12-14T10:02:00Z", "Estado": "EM_CORTE"},
        "LAMINADO 3+3 INCOLOR", 7, "LAM33", [(1200, 800), (1200, 800), (900, 650), (640, 480)],
        max_chapas=1, svg_chapas=(1,),
        r01_spec=lambda col: ("P1002_PAÇO.R01", r01(1002, "LAMINADO 3+3 INCOLOR", col,
                                                      obra="PAÇO DE ARCOS - MONTRA ÇÃO"), "cdata", None)))
    procs.append(processo(
        1003, [2], {"Cliente": "Caixilharia Nortenha", "MesaId": "0", "CriadoEm": "2026-12-13 17:45:10",
                    "MaxChapas": None, "PecasSelecionadas": "2", "PecasColocadas": "0", "PecasNaoColocadas": "2",
                    "Estado": "SEM_CHAPAS"},
        "TEMPERADO 8 EXTRACLARO", 11, "TP8EXC", [(3600, 2400), (3500, 2300)], max_chapas=0,
        r01_spec=lambda col: ("P1003.R01", " \r\n\t ", "referencia", None),
        detalhe_extra={"MaxChapas": None, "MesaId": "0"}))
    procs.append(processo(
        1004, [2], {"Cliente": "Obras Tejo S.A.", "CriadoEm": None, "PecasNaoColocadas": None,
                    "UltimoErro": "Otimização incompleta: 1 peça por colocar"},
        "FLOAT 5 VERDE", 4, "FL5VRD", medidas_variadas(22, 99) + [(3300, 2300)],
        svg_chapas=(2,),
        r01_spec=lambda col: ("P1004.R01", STX + r01(1004, "FLOAT 5 VERDE", col), "decimal", 2)))
    procs.append(processo(
        1005, [1], {"Cliente": "Vidros & Espelhos <Alvalade>", "CriadoEm": "2026-12-14T11:30:05.250+01:00"},
        "FLOAT 6 BRONZE", 5, "FL6BRZ", medidas_variadas(40, 2024, 200, 700, 200, 500), svg_chapas=(1, 2, 3),
        r01_spec=lambda col: ("P1005.R01", r01(1005, "FLOAT 6 BRONZE", col, repetir=9), "bruto", 1)))
    procs.append(processo(
        1006, [2], {"Cliente": "Sousa & Filhos", "CriadoEm": "2026-12-12T15:20:00", "Estado": "ERRO",
                    "UltimoErro": "Material sem stock"},
        "FLOAT 4 INCOLOR", 3, "FL4INC", [(1000, 1000)], preview=False))
    historico = {
        "1": [{"DataHora": "2026-12-14T09:04:40", "ProcessoId": "1001", "Acao": "ENVIO_R01", "Resultado": "SUCESSO",
               "Destino": "COM3", "MensagemErro": "",
               "Observacao": "Resultado=SUCESSO;Mesa=1;Porta=COM3;Observacao=R01 enviado. Arquivo=P1001.R01"},
              {"DataHora": "", "CriadoEm": "2026-12-14T09:02:11", "ProcessoId": "1001", "Action": "ENVIO_R01",
               "Resultado": "ERRO", "PortaCOM": "COM3", "Erro": "Porta COM3 ocupada por outro programa."}],
        "2": [{"ProcessoId": "1004", "Acao": "OTIMIZAR", "Resultado": "AVISO", "Destino": "",
               "MensagemErro": "1 peça por colocar"}],
    }
    dados = {"processos": procs, "historico": historico}
    escrever("processos.json", json.dumps(dados, ensure_ascii=False, indent=1) + "\n")


if __name__ == "__main__":
    main()
