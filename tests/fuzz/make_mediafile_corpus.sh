#!/usr/bin/env bash
# Writes the seed corpus of fuzz_mediafile into tests/fuzz/corpus/mediafile/: each file is one
# selector byte (0 image, 1 OBJ, 2 STL, 3 PLY) followed by a small file of that kind.
set -euo pipefail
out="$(cd "$(dirname "$0")" && pwd)/corpus/mediafile"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"
seed() { { printf "\\x$(printf %02x "$1")"; cat "$2"; } >"$out/$3"; }
convert -size 6x4 xc:red PNG24:"$tmp/a.png" && seed 0 "$tmp/a.png" png24
convert -size 6x4 xc:#00FF0080 PNG32:"$tmp/b.png" && seed 0 "$tmp/b.png" png32
convert -size 6x4 xc:gray50 -depth 16 -define png:bit-depth=16 -define png:color-type=0 "$tmp/c.png" && seed 0 "$tmp/c.png" png_grey16
convert -size 6x4 xc:blue -quality 90 "$tmp/d.jpg" && seed 0 "$tmp/d.jpg" jpeg
convert -size 6x4 xc:red -define bmp:subtype=RGB555 BMP3:"$tmp/e.bmp" && seed 0 "$tmp/e.bmp" bmp16
head -c 60 "$tmp/a.png" >"$tmp/t.png" && seed 0 "$tmp/t.png" png_truncated
cat >"$tmp/cube.obj" <<'OBJ'
mtllib cube.mtl
v 0 0 0
v 10 0 0
v 10 10 0
v 0 10 0
v 0 0 10
v 10 0 10
v 10 10 10
v 0 10 10
vt 0 0
vt 1 0
vt 1 1
vt 0 1
usemtl skin
f 1/1 4/4 3/3 2/2
f 5/1 6/2 7/3 8/4
f 1/1 2/2 6/3 5/4
f 2/1 3/2 7/3 6/4
f 3/1 4/2 8/3 7/4
f 4/1 1/2 5/3 8/4
OBJ
seed 1 "$tmp/cube.obj" obj_cube
printf '# polygons and a line\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nf 1 2 3 4 5\nl 1 3\nf 1 2 99\n' >"$tmp/p.obj"
seed 1 "$tmp/p.obj" obj_polygon
printf 'solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 4 0 0\nvertex 0 1 0\nendloop\nendfacet\nendsolid t\n' >"$tmp/t.stl"
seed 2 "$tmp/t.stl" stl_ascii
python3 - "$tmp/b.stl" <<'PY'
import struct, sys
tri = struct.pack('<12fH', 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0)
open(sys.argv[1], 'wb').write(b'\0' * 80 + struct.pack('<I', 1) + tri)
PY
seed 2 "$tmp/b.stl" stl_binary
printf 'ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n0 8 0\n0 0 2\n3 0 1 2\n' >"$tmp/a.ply"
seed 3 "$tmp/a.ply" ply_ascii
python3 - "$tmp/b.ply" <<'PY'
import struct, sys
head = (b'ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\n'
        b'property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n')
body = struct.pack('<9f', 0, 0, 0, 2, 0, 0, 0, 4, 0) + struct.pack('<B3i', 3, 0, 1, 2)
open(sys.argv[1], 'wb').write(head + body)
PY
seed 3 "$tmp/b.ply" ply_binary
