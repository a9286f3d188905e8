# Sourced by scripts/demo and scripts/screenshot: a free port for the quote simulator, a demo
# build whose quote hosts point at it, and a simulator that is known to answer.

# Whether something listens on 127.0.0.1:PORT.
port_in_use() {
  timeout 2 bash -c "exec 3<>/dev/tcp/127.0.0.1/$1" 2>/dev/null
}

# Prints PREFERRED when it is free, else the first free port after it; fails when none of the
# next hundred is free.
pick_free_port() {
  local port
  for ((port = $1; port < $1 + 100; port++)); do
    if ! port_in_use "$port"; then
      echo "$port"
      return 0
    fi
  done
  echo "no free port on 127.0.0.1 between $1 and $(($1 + 99)) for the quote simulator" >&2
  return 1
}

# Configures and builds the demo preset (program and simulator) for the simulator on PORT.
build_demo() {
  local port=$1
  shift
  local host="127.0.0.1:$port"
  cmake --preset demo -DQINGHE_FUND_HOST="$host" -DQINGHE_ESTIMATE_HOST="$host" \
    -DQINGHE_STOCK_HOST="$host" -DQINGHE_SITE_HOST="$host" >/dev/null
  cmake --build --preset demo -j "$(nproc)" --target qinghe quote-sim "$@"
}

# Waits, at most 5 s, until the simulator of process PID answers its notice page on PORT.
# Fails at once with a clear line when the simulator has ended (port taken) or never answers.
wait_for_simulator() {
  local pid=$1 port=$2 tries
  for ((tries = 0; tries < 50; tries++)); do
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "the quote simulator ended: it could not listen on 127.0.0.1:$port" >&2
      return 1
    fi
    if timeout 2 bash -c "exec 3<>/dev/tcp/127.0.0.1/$port &&
        printf 'GET /ad/gx.html HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' >&3 &&
        head -n 1 <&3 | grep -q ' 200 '" 2>/dev/null; then
      return 0
    fi
    sleep 0.1
  done
  echo "the quote simulator on 127.0.0.1:$port does not answer" >&2
  return 1
}
