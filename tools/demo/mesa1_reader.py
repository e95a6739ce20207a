#!/usr/bin/env python3
"""The far end of virtual table 1's line: every R01 file that arrives is written to
<out>/<time>-<name>.R01. A file ends after its last ETX and a quiet moment on the line; the
name is taken from its PROCESSO line (P<id>), or "recebido" when it has none.

Usage: mesa1_reader.py <pty> <output folder>
"""
import os
import re
import select
import sys
import time

QUIET = 0.4  # seconds without a byte after the last ETX


def save(out, data):
    m = re.search(rb"PROCESSO;(\d+)", data)
    name = f"P{m.group(1).decode()}" if m else "recebido"
    stamp = time.strftime("%Y%m%d-%H%M%S")
    path = os.path.join(out, f"{stamp}-{name}.R01")
    tmp = path + ".part"
    # Never through a link left at that name: whatever is there goes first.
    try:
        os.unlink(tmp)
    except FileNotFoundError:
        pass
    fd = os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW, 0o644)
    with os.fdopen(fd, "wb") as f:
        f.write(data)
    os.replace(tmp, path)  # a reader of the folder never sees half a file
    print(f"mesa 1: recebidos {len(data)} bytes -> {path}", flush=True)


def main():
    pty, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    fd = os.open(pty, os.O_RDONLY | os.O_NOCTTY)
    data = b""
    quiet = 0
    while True:
        ready, _, _ = select.select([fd], [], [], QUIET if data else None)
        if not ready:
            quiet += 1
            # Without a final ETX the bytes are still kept, after a longer silence.
            if b"\x03" in data or quiet * QUIET >= 5:
                save(out, data)
                data, quiet = b"", 0
            continue
        quiet = 0
        chunk = os.read(fd, 65536)
        if chunk:
            data += chunk


if __name__ == "__main__":
    main()
