# Shared by the benchmark scripts (sourced, never run): a free loopback port
# and a loopback nginx running out of the benchmark's work directory.

# A port free on 127.0.0.1 at the time of asking.
bench_free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# bench_nginx_start WORK PORT HTTP_LINES SERVER_LINES: writes WORK/nginx.conf
# (one worker in the foreground, no access log, its pid, error log and temp
# files in WORK; HTTP_LINES added to the http block, SERVER_LINES to the one
# server on 127.0.0.1:PORT), starts nginx in the background with fd 3
# closed, leaves its pid in bench_nginx_pid and returns once
# it answers (or after 5 s).
bench_nginx_pid=""
bench_nginx_start() {
  local work="$1" port="$2" http_lines="$3" server_lines="$4"
  cat > "$work/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/logs/error.log warn;
events { worker_connections 256; }
http {
  access_log off;
$http_lines
  proxy_temp_path $work/tmp_proxy;
  fastcgi_temp_path $work/tmp_fastcgi;
  uwsgi_temp_path $work/tmp_uwsgi;
  scgi_temp_path $work/tmp_scgi;
  server {
    listen 127.0.0.1:$port;
$server_lines
  }
}
CONF
  nginx -p "$work" -c "$work/nginx.conf" -e "$work/logs/error.log" 3>&- &
  bench_nginx_pid=$!
  for _ in $(seq 1 50); do
    curl -s -o /dev/null "http://127.0.0.1:$port/" 2>/dev/null && break
    sleep 0.1
  done
}

# Stops the nginx of bench_nginx_start, if one runs; for the EXIT trap.
bench_nginx_stop() {
  if [ -n "$bench_nginx_pid" ]; then
    kill "$bench_nginx_pid" 2>/dev/null || true
    wait "$bench_nginx_pid" 2>/dev/null || true
  fi
}
