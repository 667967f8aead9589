# Sourced by the benchmark scripts: writes an nginx configuration that serves $tmp/www as
# static files, tuned for its best on one small file (descriptors cached, sendfile).
# nginx_static_conf FILE PORT WORKERS [CONNECTIONS [EXTRA_MAIN_DIRECTIVES]]
nginx_static_conf() {
  local file=$1 port=$2 workers=$3 connections=${4:-4096} extra=${5:-}
  cat >"$file" <<EOF2
worker_processes $workers;
$extra
daemon off;
pid $tmp/nginx.pid;
error_log $tmp/nginx-error.log;
events { worker_connections $connections; }
http {
  access_log off;
  client_body_temp_path $tmp/body;
  proxy_temp_path $tmp/proxy;
  fastcgi_temp_path $tmp/fastcgi;
  uwsgi_temp_path $tmp/uwsgi;
  scgi_temp_path $tmp/scgi;
  types { image/gif gif; }
  keepalive_requests 1000000;
  open_file_cache max=1000 inactive=60s;
  sendfile on;
  server {
    listen 127.0.0.1:$port;
    root $tmp/www;
    location /files/ { add_header Cache-Control "public, max-age=86400"; }
  }
}
EOF2
}
