#!/usr/bin/env python3
"""Regenerates the simulator's demo data set: a dozen processes across both tables, with real
sheet drawings, valid and invalid R01 files and a history. Uses the layout packing of the test
fixtures' generator, so pieces, drawings and R01 files agree. Files are written beside this script.
"""
import importlib.util
import json
import os

AQUI = os.path.dirname(os.path.abspath(__file__))
_origem = importlib.util.spec_from_file_location(
    "gerar_fixtures", os.path.join(AQUI, "..", "..", "..", "tests", "data", "jobs", "gerar_fixtures.py"))
g = importlib.util.module_from_spec(_origem)
_origem.loader.exec_module(g)
g.AQUI = AQUI

CLIENTES = ["Vidraria Lusitana, Lda", "Caixilharia Nortenha", "Obras Tejo S.A.", "Sousa & Filhos",
            "Alumínios do Sado", "Construções Beira Mar", "Vidros & Espelhos Alvalade", "Marquises Atlântico",
            "Estufas do Oeste", "Hotel Serra da Estrela", "Montras Baixa-Chiado", "Condomínio Quinta Verde"]
MATERIAIS = [("FLOAT 4 INCOLOR", 3, "FL4INC"), ("FLOAT 5 VERDE", 4, "FL5VRD"), ("FLOAT 6 BRONZE", 5, "FL6BRZ"),
             ("LAMINADO 3+3 INCOLOR", 7, "LAM33"), ("TEMPERADO 8 EXTRACLARO", 11, "TP8EXC")]


def main():
    procs = []
    for i in range(12):
        pid = 2001 + i
        mesa = 1 if i % 2 == 0 else 2
        mesas = [1, 2] if i == 4 else [mesa]
        material, mindex, codigo = MATERIAIS[i % len(MATERIAIS)]
        n = 8 + (i * 5) % 23
        medidas = g.medidas_variadas(n, 31 + i * 17)
        if i in (3, 9):
            medidas.append((3400, 2400))  # one piece larger than the sheet stays unplaced
        extra = {"Cliente": CLIENTES[i], "CriadoEm": f"2026-12-{10 + i // 3:02d}T{8 + i:02d}:{(i * 7) % 60:02d}:00",
                 "UserId": ["jsilva", "amartins", "rpereira"][i % 3]}
        invalido = i == 7
        sem_r01 = i == 11
        # The service's own status words, so that every status filter of the top bar finds rows.
        extra["Estado"] = "Pendente"
        if sem_r01:
            extra.update({"Estado": "Erro", "UltimoErro": "Material sem stock"})
        elif i in (2, 6):
            extra["Estado"] = "Em corte"
        elif i in (1, 8):
            extra["Estado"] = "Concluídos"

        def ficheiro_r01(col, pid=pid, material=material, invalido=invalido):
            texto = g.r01(pid, material, col)
            if invalido:
                texto = g.STX + texto  # one STX too many: the app refuses to send it
            return (f"P{pid}.R01", texto, ["referencia", "cdata", "decimal", "bruto"][pid % 4], 1)

        log = []
        if i == 0:
            log = [{"LogId": "501", "ProcessoId": str(pid), "Acao": "ENVIO_R01", "UserId": "jsilva",
                    "DataTime": "2026-12-10T08:40:00",
                    "Observacao": "Resultado=SUCESSO;Mesa=1;Porta=COM3;Observacao=R01 enviado."}]
        procs.append(g.processo(pid, mesas, extra, material, mindex, codigo, medidas, max_chapas=3,
                                svg_chapas=(1, 2, 3), r01_spec=None if sem_r01 else ficheiro_r01, log=log))
        # Only drawings of sheets that exist.
        chapas = {p["ChapaNo"] for p in procs[-1]["detalhe"]["chapas"]}
        for c in list(procs[-1]["svgChapas"]):
            if c not in chapas:
                os.remove(os.path.join(AQUI, procs[-1]["svgChapas"].pop(c)))
    historico = {
        "1": [{"DataHora": "2026-12-10T08:40:00", "ProcessoId": "2001", "Acao": "ENVIO_R01", "Resultado": "SUCESSO",
               "Destino": "COM3", "MensagemErro": "",
               "Observacao": "Resultado=SUCESSO;Mesa=1;Porta=COM3;Observacao=R01 enviado. Arquivo=P2001.R01"}],
        "2": [{"DataHora": "2026-12-11T14:05:00", "ProcessoId": "2004", "Acao": "ENVIO_R01", "Resultado": "ERRO",
               "Destino": "Mesa2-Corte", "MensagemErro": "Impressora sem papel"}],
    }
    with open(os.path.join(AQUI, "processos.json"), "w", encoding="utf-8", newline="") as f:
        f.write(json.dumps({"processos": procs, "historico": historico}, ensure_ascii=False, indent=1) + "\n")


if __name__ == "__main__":
    main()
