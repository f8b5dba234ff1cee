# Shell helpers for tests against a throwaway PostgreSQL server. Source it, then:
#   pg_start     initialises a cluster in a fresh temporary folder and starts a server on
#                127.0.0.1 only, on a free port, with a generated password; sets PG_PORT,
#                PG_USER, PG_PASSWORD, PG_DATABASE and PG_CONNECTION (the ODBC connection string
#                for the "PostgreSQL Unicode" driver); fails when it does not come up in time.
#                Call it from the test script itself, not from a subshell: it sets the exit trap
#   pg_stop      stops the server and removes its folder (also run on exit, however it ends)
#   pg_stop_command  prints a command line that stops the server (for a test that stops it
#                under an open connection)
#   pg_quiet_driver_logs  turns the PostgreSQL ODBC driver's own log files off for this test
#   pg_psql SQL  runs SQL through psql over the server's socket (set-up and checks)
# As root the server runs as the unprivileged "postgres" user, which then owns the folder.
PG_LIB_DIR=""
PG_LIB_BIN=""
PG_LIB_AS=()
PG_PORT=""
PG_USER=runvex
PG_PASSWORD=""
PG_DATABASE=postgres
PG_CONNECTION=""

pg_stop() {
  if [ -n "$PG_LIB_DIR" ] && [ -f "$PG_LIB_DIR/data/postmaster.pid" ]; then
    "${PG_LIB_AS[@]}" "$PG_LIB_BIN/pg_ctl" stop -D "$PG_LIB_DIR/data" -m immediate -w -t 30 >/dev/null 2>&1
  fi
  [ -n "$PG_LIB_DIR" ] && rm -rf "$PG_LIB_DIR"
  PG_LIB_DIR=""
  return 0
}

pg_stop_command() {
  printf '%s ' "${PG_LIB_AS[@]}"
  printf '%s stop -D %s -m fast -w -t 30\n' "$PG_LIB_BIN/pg_ctl" "$PG_LIB_DIR/data"
}

# pg_quiet_driver_logs: points unixODBC at a copy of the system's driver registry in the
# server's folder with the PostgreSQL driver's communication log off (Debian registers it on,
# and every test program would leave a log file in /tmp).
pg_quiet_driver_logs() {
  local ini=${ODBCSYSINI:-/etc}/odbcinst.ini
  mkdir -p "$PG_LIB_DIR/odbc"
  sed -e 's/^\([Cc]omm[Ll]og\|[Dd]ebug\)[[:space:]]*=.*/\1=0/' "$ini" >"$PG_LIB_DIR/odbc/odbcinst.ini"
  export ODBCSYSINI=$PG_LIB_DIR/odbc
}

pg_psql() {
  PGPASSWORD=$PG_PASSWORD "${PG_LIB_AS[@]}" "$PG_LIB_BIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$PG_LIB_DIR/sock" \
    -p "$PG_PORT" -U "$PG_USER" -d "$PG_DATABASE" -At -c "$1"
}

# A port in the dynamic range that nothing on loopback answers on now. Another process may take
# it before the server does: pg_start then tries another.
pg_lib_free_port() {
  local port i
  for i in $(seq 50); do
    port=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  return 1
}

pg_start() {
  PG_LIB_BIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1)
  if [ -z "$PG_LIB_BIN" ] || [ ! -x "$PG_LIB_BIN/initdb" ]; then
    echo "pg_start: no PostgreSQL server programs under /usr/lib/postgresql" >&2
    return 1
  fi
  PG_LIB_DIR=$(mktemp -d)
  # Chain onto whatever the sourcing script already runs at exit, and make signals exit so that
  # the server never outlives the test.
  local previous
  previous=$(trap -p EXIT | sed -e "s/^trap -- '//" -e "s/' EXIT\$//")
  trap "pg_stop; $previous" EXIT
  trap 'exit 130' INT TERM HUP
  PG_LIB_AS=()
  if [ "$(id -u)" -eq 0 ]; then
    if ! id postgres >/dev/null 2>&1; then
      echo "pg_start: running as root and there is no postgres user to run the server" >&2
      return 1
    fi
    chown postgres: "$PG_LIB_DIR"
    PG_LIB_AS=(runuser -u postgres --)
  fi
  PG_PASSWORD=$(head -c 18 /dev/urandom | od -An -tx1 | tr -d ' \n')
  printf '%s\n' "$PG_PASSWORD" >"$PG_LIB_DIR/pw"
  chmod 600 "$PG_LIB_DIR/pw"
  [ ${#PG_LIB_AS[@]} -gt 0 ] && chown postgres: "$PG_LIB_DIR/pw"
  "${PG_LIB_AS[@]}" mkdir "$PG_LIB_DIR/sock"
  if ! "${PG_LIB_AS[@]}" "$PG_LIB_BIN/initdb" -D "$PG_LIB_DIR/data" -U "$PG_USER" --pwfile="$PG_LIB_DIR/pw" \
      -A scram-sha-256 -E UTF8 --locale=C.UTF-8 --no-sync >"$PG_LIB_DIR/initdb.log" 2>&1; then
    echo "pg_start: initdb failed" >&2
    cat "$PG_LIB_DIR/initdb.log" >&2
    return 1
  fi
  rm -f "$PG_LIB_DIR/pw"
  local attempt
  for attempt in 1 2 3; do
    PG_PORT=$(pg_lib_free_port) || { echo "pg_start: no free port" >&2; return 1; }
    if "${PG_LIB_AS[@]}" "$PG_LIB_BIN/pg_ctl" start -D "$PG_LIB_DIR/data" -w -t 30 -l "$PG_LIB_DIR/server.log" \
        -o "-c listen_addresses=127.0.0.1 -c port=$PG_PORT -c unix_socket_directories=$PG_LIB_DIR/sock -c fsync=off" \
        >/dev/null 2>&1; then
      PG_CONNECTION="Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=$PG_PORT;Database=$PG_DATABASE;Uid=$PG_USER;Pwd=$PG_PASSWORD;"
      return 0
    fi
    # The port was taken meanwhile, or the server failed: the log says which.
    grep -q 'could not bind\|Address already in use' "$PG_LIB_DIR/server.log" 2>/dev/null || break
  done
  echo "pg_start: the server did not start" >&2
  cat "$PG_LIB_DIR/server.log" >&2 2>/dev/null
  return 1
}
