#!/usr/bin/env python3
# Pilote d'interface minimal pour Ondivar : python3 exemple_pilote.py [250|251]
# L'entrée k lit k × 1000, l'entrée 15 relit la sortie 0 ; un client à la fois.
import os, socket, struct, sys
n = sys.argv[1] if len(sys.argv) > 1 else "250"
rt = os.environ.get("XDG_RUNTIME_DIR")
d = os.environ.get("ONDIVAR_PILOTES") or (rt + "/ondivar" if rt else f"/tmp/ondivar-{os.geteuid()}")
os.makedirs(d, mode=0o700, exist_ok=True)
st = os.lstat(d)
if st.st_uid != os.geteuid() or st.st_mode & 0o077: sys.exit(f"{d} : dossier non privé (il faut 0700)")
path = f"{d}/int{n}.sock"
if os.path.exists(path): os.unlink(path)
srv = socket.socket(socket.AF_UNIX); srv.bind(path); srv.listen()
name, out0, logic = "Exemple Python".encode("cp437"), 32768, 0
while True:
    c, _ = srv.accept()
    pid, uid, gid = struct.unpack("3i", c.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, 12))
    if uid not in (0, os.geteuid()): c.close(); continue
    c.sendall(b"ONDV" + struct.pack("<HH", 1, 0xABCD))
    while len(req := c.recv(6, socket.MSG_WAITALL)) == 6:
        ax, bx, cx = struct.unpack("<3H", req)
        if ax < 16 or 100 <= ax < 116: r = out0 if ax % 100 == 15 else 1000 * (ax % 100)
        elif 1100 <= ax < 1116: r = bx; out0 = bx if ax == 1100 else out0
        elif ax == 1200: r = logic = bx & 255
        elif ax == 1201: r = logic
        elif ax == 2000: r = name[cx - 1] if 1 <= cx <= len(name) else 0
        else: r = 0
        c.sendall(struct.pack("<3H", ax, r, cx))
    c.close()
