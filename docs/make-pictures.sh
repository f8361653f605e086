#!/usr/bin/env bash
# Makes the pictures of the user's guide with tavu's own --shot: the demo's first view, the
# example table of cities and the example tables of your own table's section, each at 640 x 360 (a globals file gives the window size). Run from the
# source folder after a build; without a display it uses a private Xvfb.
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
cd "$TAVU_ROOT"
APP="$TAVU_ROOT/build/app"
OUT="$TAVU_ROOT/docs/images"
work=$(mktemp -d)
trap 'rm -rf "$work"; tavu_xvfb_stop' EXIT
[ -n "${DISPLAY:-}" ] || tavu_xvfb_start
cat >"$work/size.csv" <<'CSV'
np_globals_id,map_path,item_id,element,type,permisions,name,desc,value
1,"np_gl",1,"window_size_xy","ii",0,"","","640,360"
CSV
shot() { (cd "$APP" && ./tavu -f "$work/size.csv" "$@" >"$work/log" 2>&1) || { cat "$work/log"; exit 1; }; }
shot -d "usr/demo/*.*" 0 --shot "$OUT/demo.jpg"
shot -f "$TAVU_ROOT/docs/examples/cities.csv" --shot "$OUT/cities.jpg"
shot -d "usr/demo/*.*" 0 -c 4242 4242 --shot "$OUT/demo-no-hud.jpg"
# Your own table: a column chosen for the colour, values across zero, two measures as axes.
EX="$TAVU_ROOT/docs/examples"
shot -f "$EX/stations.csv" --color speed --shot "$OUT/table-speed.jpg"
shot -f "$EX/stations.csv" --shot "$OUT/table-anomaly.jpg"
shot -f "$EX/countries.csv" --x income:log --y health --size population --color region --shot "$OUT/table-axes.jpg"
ls -l "$OUT"
