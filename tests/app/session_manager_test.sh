#!/bin/bash
# The program as a client of a real XSMP session manager, xsm, on a virtual display: every way
# the manager ends the session saves the lists without a word and ends the program with status 0
# and no message box; a checkpoint saves them and the program goes on.
#
#   xvfb-run -a tests/app/session_manager_test.sh build/debug/tests/app/start_probe
#
# (ctest runs it so, as session_manager_test). The program is the start probe in its "session"
# mode: its window on screen, a fund added that only a save can put in the file, and a file
# "message" written whenever a message box shows. The manager is driven as a user would: its
# buttons clicked with xdotool, or the signals it answers (SIGUSR1 checkpoint, SIGTERM shutdown).
set -u

probe=$(realpath "$1")
[ -n "${DISPLAY:-}" ] || { echo "no display: run it under xvfb-run -a" >&2; exit 2; }
for tool in xsm iceauth xdotool xwininfo; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/packages.sh)" >&2; exit 2; }
done

work=$(mktemp -d)
manager=""
program=""
failures=0

cleanup() {
  [ -n "$program" ] && kill -9 "$program" 2>/dev/null
  [ -n "$manager" ] && kill -9 "$manager" 2>/dev/null
  [ -n "${client_pid:-}" ] && kill "$client_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# xsm keeps its sessions and the ICE authority in $HOME; the probe's files and lock go to $work.
export HOME="$work/home"
mkdir -p "$HOME"
export TMPDIR="$work"
unset XDG_RUNTIME_DIR SESSION_MANAGER

fail() {
  echo "FAIL [$case]: $*" >&2
  failures=$((failures + 1))
}

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local limit=$1
  shift
  local deadline=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.05
  done
}

# A fresh manager, with no saved session: its one start-up client tells where it listens.
start_manager() {
  rm -rf "$HOME"/.XSM-* "$work/manager-address"
  cat >"$work/client" <<EOF
#!/bin/sh
echo \$\$ > "$work/client-pid"
echo "\$SESSION_MANAGER" > "$work/manager-address"
exec sleep 600
EOF
  chmod +x "$work/client"
  echo "$work/client" >"$HOME/.xsmstartup"
  xsm -session qinghe-test >"$work/xsm.log" 2>&1 &
  manager=$!
  wait_for 20 test -s "$work/manager-address" || { fail "xsm did not start"; return 1; }
  client_pid=$(cat "$work/client-pid")
  main_window=$(xdotool search --sync --name "^xsm: ")
}

stop_manager() {
  kill -9 "$manager" 2>/dev/null
  wait "$manager" 2>/dev/null
  manager=""
  kill "$client_pid" 2>/dev/null
  client_pid=""
}

start_program() {
  files="$work/files-$case"
  mkdir -p "$files"
  printf 'gx=0|' >"$files/pz1.ini"  # no update check
  SESSION_MANAGER=$(cat "$work/manager-address") QT_QPA_PLATFORM=xcb "$probe" session "$files" \
    >"$work/program.log" 2>&1 &
  program=$!
  wait_for 30 test -e "$files/ready" || { fail "the program did not start"; return 1; }
}

saved() { grep -q 000961 "$files/pz.ini" 2>/dev/null; }
running() { kill -0 "$program" 2>/dev/null; }

# The children of window $1, one per line as "x y", the centre in root coordinates, in reading
# order (top to bottom, left to right). Athena's widgets have no names: their order is the
# layout's.
widgets() {
  xwininfo -children -id "$1" >/dev/null 2>&1 || return 1
  local inner
  inner=$(xwininfo -children -id "$1" | awk '/^     0x/ {print $1; exit}')
  xwininfo -children -id "$inner" | awk '/^     0x/ {
      split($NF, a, "+"); split($(NF-1), g, "[x+]");
      printf "%d %d %d %d\n", g[4], g[3], a[2] + g[1] / 2, a[3] + g[2] / 2 }' |
    sort -n -k1,1 -k2,2 | awk '{print $3, $4}'
}

# The time of the last press: the one that tells the manager to act.
told=0

click() {
  xdotool mousemove "$1" "$2"
  sleep 0.1
  told=$(date +%s%N)
  xdotool click 1
  sleep 0.2
}

# Presses the n-th (0-based) of the manager's main buttons: Client List, Session Log,
# Checkpoint, Shutdown.
main_button() { widgets "$main_window" | sed -n "$(($1 + 1))p"; }

# Fills in the save dialog (title $1) with save type $2 (Local, Global, Both) and interaction
# style $3 (None, Errors, Any), and presses its first button (Checkpoint or Shutdown).
save_dialog() {
  local dialog
  dialog=$(xdotool search --sync --name "^$1\$" | head -1)
  sleep 0.3
  local -a at
  mapfile -t at < <(widgets "$dialog")
  # 0 name label, 1 name field, 2 label, 3-5 Local Global Both, 6 label, 7-9 None Errors Any,
  # 10 the action, 11 Help, 12 Cancel.
  local -A type=([Local]=3 [Global]=4 [Both]=5)
  local -A style=([None]=7 [Errors]=8 [Any]=9)
  # shellcheck disable=SC2086
  click ${at[1]}
  xdotool type qinghe
  # Both and Any are set already; pressing a set toggle would clear it.
  # shellcheck disable=SC2086
  [ "$2" = Both ] || click ${at[${type[$2]}]}
  # shellcheck disable=SC2086
  [ "$3" = Any ] || click ${at[${style[$3]}]}
  # shellcheck disable=SC2086
  click ${at[10]}
}

checkpoint_button() {
  # shellcheck disable=SC2046
  click $(main_button 2)
  save_dialog Checkpoint "$1" "$2"
}

# The Shutdown button's menu: "With Checkpoint" (then the save dialog) or "Immediately".
shutdown_menu() {
  local x y
  read -r x y < <(main_button 3)
  xdotool mousemove "$x" "$y"
  sleep 0.1
  xdotool mousedown 1
  sleep 0.3
  xdotool mousemove "$x" $((y + $1))
  sleep 0.2
  told=$(date +%s%N)
  xdotool mouseup 1
  sleep 0.2
}

expect_checkpoint() {
  wait_for 10 saved || fail "the checkpoint did not save the list"
  running || fail "the program ended at a checkpoint"
  [ -e "$files/message" ] && fail "a message box showed"
}

expect_end() {
  if ! wait_for 10 bash -c "! kill -0 $program 2>/dev/null"; then
    fail "the program still runs 10 s after the session's end"
    [ -e "$files/message" ] && fail "a message box showed"
    return
  fi
  local ms=$((($(date +%s%N) - told) / 1000000))
  wait "$program"
  local status=$?
  program=""
  [ "$status" -eq 0 ] || fail "exit status $status"
  saved || fail "the list was not saved"
  [ -e "$files/message" ] && fail "a message box showed"
  echo "[$case] ended ${ms} ms after the manager was told"
}

run_case() {
  case=$1
  start_manager || return
  start_program || { stop_manager; return; }
  told=$(date +%s%N)
  case "$case" in
    checkpoint-local-signal)
      kill -USR1 "$manager"
      expect_checkpoint
      ;;
    checkpoint-global-none)
      checkpoint_button Global None
      expect_checkpoint
      ;;
    checkpoint-both-any)
      checkpoint_button Both Any
      expect_checkpoint
      ;;
    shutdown-manager-terminated)
      kill -TERM "$manager"  # xsm: shutdown, fast, save type local, no interaction
      expect_end
      ;;
    shutdown-both-any)
      shutdown_menu 28
      save_dialog Shutdown Both Any
      expect_end
      ;;
    shutdown-global-errors)
      shutdown_menu 28
      save_dialog Shutdown Global Errors
      expect_end
      ;;
    shutdown-immediately)
      shutdown_menu 52
      expect_end
      ;;
  esac
  if [ -n "$program" ]; then
    kill -9 "$program" 2>/dev/null
    wait "$program" 2>/dev/null
  fi
  program=""
  stop_manager
}

for c in checkpoint-local-signal checkpoint-global-none checkpoint-both-any \
  shutdown-manager-terminated shutdown-both-any shutdown-global-errors shutdown-immediately; do
  run_case "$c"
done

[ "$failures" -eq 0 ] && echo "all session-manager cases passed"
[ "$failures" -eq 0 ]
