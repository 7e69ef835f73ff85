#!/usr/bin/env bash
# Flips every bit of every local header byte (fixed part, name and extra field), one at a time,
# of directory-less archives from several writers, opens each mutant and sorts what the open
# made of it: the whole count of entries, the damaged code, another code, a shorter listing
# where the damaged header's claimed extent runs past the end of the file (read as a cut), a
# shorter listing where it stays inside the file (the fault this counts), or a wrong listing
# (more entries, another entry than the damaged one renamed, an entry of the stored archive).
# Usage: bench/zip_header_flips.sh [build folder, default build] [WORK_DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$top/build}")
work=${2:-$(mktemp -d /dev/shm/palvren-flips-XXXXXX)}
cmake --build "$build" -j3 --target zip_list_driver >/dev/null
echo "$(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
/usr/bin/python3 - "$build/bench/zip_list_driver" "$work" <<'PY'
import io, os, random, shutil, struct, subprocess, sys, zipfile

driver, work = sys.argv[1], sys.argv[2]
tree = os.path.join(work, "tree")
shutil.rmtree(tree, ignore_errors=True)
os.makedirs(os.path.join(tree, "sub"))
rng = random.Random(49)
def put(name, data):
    with open(os.path.join(tree, name), "wb") as f:
        f.write(data)
put("a.txt", b"".join(b"ligne %d de la sauvegarde\n" % i for i in range(60)))
put("empty.txt", b"")
put("sub/b.bin", bytes(rng.randrange(256) for _ in range(300)))
put("sub/c.txt", b"journal " * 40)
os.makedirs(os.path.join(tree, "sub/deep"))
put("sub/deep/d.txt", b"".join(b"%d;%d\n" % (i, i * i) for i in range(200)))
put("z.txt", b"z")
names = ["a.txt", "empty.txt", "sub/", "sub/b.bin", "sub/c.txt", "sub/deep/", "sub/deep/d.txt", "z.txt"]
# A stored archive whose entry is named like a file of the outer tree.
inner = io.BytesIO()
with zipfile.ZipFile(inner, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("a.txt", b"inner " * 50)
    z.writestr("inner-only.txt", b"x" * 100)
put("inner.zip", inner.getvalue())

class Pipe(io.RawIOBase):  # a file that cannot seek: every entry gets a descriptor
    def __init__(self, f): self.f = f
    def writable(self): return True
    def write(self, b): return self.f.write(b)

def python(out, members, stream):
    with open(out, "wb") as f, zipfile.ZipFile(Pipe(f) if stream else f, "w") as z:
        for n in members:
            kind = zipfile.ZIP_STORED if n.endswith((".zip", ".bin")) else zipfile.ZIP_DEFLATED
            z.write(os.path.join(tree, n), n, compress_type=kind)

def sh(command):
    subprocess.run(command, shell=True, check=True, cwd=tree, stdout=subprocess.DEVNULL)

files = [n for n in names if not n.endswith("/")]
shapes = {
    "info_zip_file": lambda o: sh("zip -q -X %s %s" % (o, " ".join(names))),
    "info_zip_pipe": lambda o: sh("zip -q -X - %s | cat > %s" % (" ".join(names), o)),
    "python_file": lambda o: python(o, names, False),
    "python_stream": lambda o: python(o, names, True),
    "bsdtar": lambda o: sh("bsdtar --format zip -cf %s %s" % (o, " ".join(names))),
    "7z": lambda o: sh("7z a -tzip %s %s >/dev/null" % (o, " ".join(names))),
    "python_stream_inner": lambda o: python(o, ["a.txt", "inner.zip", "sub/c.txt", "z.txt"], True),
    "info_zip_file_inner": lambda o: sh("zip -q -X -0 %s a.txt inner.zip sub/c.txt z.txt" % o),
    # A name length with one bit set first: one flip loses it.
    "info_zip_folder_first": lambda o: sh("zip -q -X %s sub/ sub/c.txt a.txt" % o),
}

def directory_start(data):
    e = data.rfind(b"PK\x05\x06")
    return struct.unpack("<I", data[e + 16:e + 20])[0]

def listing(paths):
    out = subprocess.run([driver], input=("\n".join(paths) + "\n").encode(), capture_output=True, check=True).stdout.decode("utf-8", "replace")
    rows = []
    for line in out.splitlines():
        head, *rest = line.split("\t")
        word, n = head.split(" ")[:2]
        rows.append((word, int(n), rest))
    return rows

total = {}
for label, make in shapes.items():
    whole_path = os.path.join(work, label + ".zip")
    if os.path.exists(whole_path): os.remove(whole_path)
    make(whole_path)
    whole = open(whole_path, "rb").read()
    offsets = sorted(i.header_offset for i in zipfile.ZipFile(whole_path).infolist())
    sound = whole[:directory_start(whole)]
    sound_path = os.path.join(work, label + "-nocd.zip")
    open(sound_path, "wb").write(sound)
    _, count, sound_names = listing([sound_path])[0]
    assert count == len(offsets), (label, count, offsets)
    heads = []
    for p in offsets:
        n, m = struct.unpack("<HH", sound[p + 26:p + 30])
        heads.append((p, p + 30 + n + m))
    counts = dict(mutants=0, whole=0, damaged=0, other_code=0, shorter_cut=0, shorter_inside=0, wrong=0)
    faults = []
    batch = []
    def run():
        for (p, at, bit, path, size, extent), (word, n, got) in zip(batch, listing([b[3] for b in batch])):
            os.remove(path)
            counts["mutants"] += 1
            if word == "error":
                counts["damaged" if n == 48 else "other_code"] += 1
                continue
            # A name the damage touched reads otherwise; any other change is a wrong listing.
            foreign = "inner-only.txt" in got or (n == count and sum(a != b for a, b in zip(got, sound_names)) > 1)
            if foreign or n > count:
                counts["wrong"] += 1
                faults.append("  wrong: byte %d bit %d: %s" % (at, bit, got))
            elif n == count:
                counts["whole"] += 1
            elif extent > size:
                counts["shorter_cut"] += 1
            else:
                counts["shorter_inside"] += 1
                faults.append("  shorter: header %d byte %d (+%d) bit %d: %d of %d" % (p, at, at - p, bit, n, count))
        batch.clear()
    for p, end in heads:
        for at in range(p, end):
            for bit in range(8):
                b = bytearray(sound)
                b[at] ^= 1 << bit
                flags, = struct.unpack("<H", b[p + 6:p + 8])
                csize, = struct.unpack("<I", b[p + 18:p + 22])
                n, m = struct.unpack("<HH", b[p + 26:p + 30])
                # A header that gives a size and a descriptor claims both behind its name and extra field.
                extent = p + 30 + n + m + (csize if csize != 0xFFFFFFFF else 0) + (16 if flags & 8 and csize else 0)
                path = os.path.join(work, "m%d-%d.zip" % (at, bit))
                with open(path, "wb") as f: f.write(b)
                batch.append((p, at, bit, path, len(b), extent))
                if len(batch) >= 2000: run()
    run()
    print("%-20s %s" % (label, " ".join("%s %d" % kv for kv in counts.items())))
    for line in faults[:8]: print(line)
    for k, v in counts.items(): total[k] = total.get(k, 0) + v
print("%-20s %s" % ("all", " ".join("%s %d" % kv for kv in total.items())))
PY
