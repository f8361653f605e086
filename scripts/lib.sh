# Shared by scripts/run and scripts/test: configure and build one build tree, start and stop Xvfb.
# Sourced, not run.
TAVU_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TAVU_JOBS="${TAVU_JOBS:-$(nproc 2>/dev/null || echo 2)}"
[ "$TAVU_JOBS" -gt 8 ] && TAVU_JOBS=8

# tavu_build DIR [cmake options...]: configures DIR once and builds it.
tavu_build() {
  local dir="$1"; shift
  local launcher=()
  command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  mkdir -p "$dir"
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$TAVU_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >"$dir/configure.log" 2>&1 \
      || { cat "$dir/configure.log"; return 1; }
  fi
  local rc
  cmake --build "$dir" -j "$TAVU_JOBS" >"$dir/build.log" 2>&1
  rc=$?
  grep -E 'error|warning' "$dir/build.log" | head -50
  [ "$rc" -ne 0 ] && { tail -30 "$dir/build.log"; echo "tavu: build of $dir failed (log: $dir/build.log)"; }
  return "$rc"
}

# tavu_xvfb_start: starts a private Xvfb with a 24-bit screen and exports DISPLAY; sets TAVU_XVFB_PID.
tavu_xvfb_start() {
  local n
  for n in $(seq 90 140); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1280x720x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    TAVU_XVFB_PID=$!
    local i
    for i in $(seq 1 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && { export DISPLAY=":$n"; return 0; }
      kill -0 "$TAVU_XVFB_PID" 2>/dev/null || break
      sleep 0.1
    done
    kill "$TAVU_XVFB_PID" 2>/dev/null; wait "$TAVU_XVFB_PID" 2>/dev/null
  done
  echo "tavu: could not start Xvfb" >&2
  return 1
}

tavu_xvfb_stop() {
  if [ -n "${TAVU_XVFB_PID:-}" ]; then
    kill "$TAVU_XVFB_PID" 2>/dev/null
    wait "$TAVU_XVFB_PID" 2>/dev/null
    TAVU_XVFB_PID=""
  fi
}
