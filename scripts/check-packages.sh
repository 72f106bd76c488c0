#!/usr/bin/env bash
# Builds the Debian packages of a build folder and checks them without installing them:
#   scripts/check-packages.sh [BUILD_DIR]        (default: build)
# Both packages are unpacked into a temporary root (dpkg-deb -x). There the script checks
# their control files and contents, the systemd unit (systemd-analyze verify where that
# command exists) and the desktop entry, then starts the unpacked server the way its unit
# starts it (database, port and state folder moved into the temporary folder, port 0 on
# 127.0.0.1) and the unpacked terminal through its launcher against it, on the offscreen
# platform, and waits until they have talked. Runs as root or as a normal user; everything
# it starts and writes is removed when it ends, also on a failure.
# With PostgreSQL installed it also starts the unpacked server on a throwaway cluster
# (scripts/pg-test-cluster.sh) with the configuration file's PostgreSQL lines and a pgpass file.
# Exits non-zero with the reason on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$(pwd)
build_arg=${1:-build}

step() { echo "check-packages: $*"; }
fail() {
    echo "check-packages: FAILED: $*" >&2
    exit 1
}

[ -f "$build_arg/CPackConfig.cmake" ] \
    || fail "$build_arg/CPackConfig.cmake is missing: configure the build folder with cmake first"
build=$(cd "$build_arg" && pwd)
for tool in cpack dpkg-deb readelf; do
    command -v "$tool" >/dev/null || fail "$tool is missing"
done

started=$(date +%s)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/stakora-packages.XXXXXX")
groups=()
pg_dir=
cleanup() {
    local g
    # each program was started as the leader of its own process group: the group takes the
    # browser's helper processes with it
    for g in "${groups[@]}"; do kill -TERM -- "-$g" 2>/dev/null || true; done
    for g in "${groups[@]}"; do
        for _ in $(seq 50); do
            kill -0 -- "-$g" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL -- "-$g" 2>/dev/null || true
    done
    if [ -n "$pg_dir" ]; then "$src/scripts/pg-test-cluster.sh" stop "$pg_dir" || true; fi
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Waits until file holds a line matching the extended regex; false after seconds.
wait_for() {
    local file=$1 regex=$2 seconds=$3
    for _ in $(seq $((seconds * 10))); do
        grep -Eq -- "$regex" "$file" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

# --- build the programs (when this user may) and the packages ---------------------------
if [ -w "$build" ]; then
    step "building stakora and stakora-server in $build"
    cmake --build "$build" --target stakora stakora-server >"$tmp/build.log" 2>&1 \
        || { cat "$tmp/build.log" >&2; fail "the build failed"; }
fi
step "cpack -G DEB"
(cd "$tmp" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out") \
    >"$tmp/cpack.log" 2>&1 || { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }

version=$(sed -n 's/^project(Stakora VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
[ -n "$version" ] || fail "no project version in CMakeLists.txt"
shopt -s nullglob
terminal_debs=("$tmp/out"/stakora-terminal_*.deb)
server_debs=("$tmp/out"/stakora-server_*.deb)
shopt -u nullglob
[ ${#terminal_debs[@]} -eq 1 ] || fail "expected one stakora-terminal package, cpack made ${#terminal_debs[@]}"
[ ${#server_debs[@]} -eq 1 ] || fail "expected one stakora-server package, cpack made ${#server_debs[@]}"
terminal_deb=${terminal_debs[0]}
server_deb=${server_debs[0]}
for deb in "$terminal_deb" "$server_deb"; do
    echo "  $(basename "$deb")  $(stat -c %s "$deb") bytes"
done

# --- control files and contents ------------------------------------------------------------
field() { dpkg-deb -f "$1" "$2"; }
control_file() { dpkg-deb --ctrl-tarfile "$1" | tar -xOf - "./$2" 2>/dev/null || true; }
has_dep() { # package, dependency: the name appears in Depends
    field "$1" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qx -- "$2"
}
contents() { dpkg-deb -c "$1" | awk '{print $6}' | sed 's#^\./#/#'; }

step "control files"
for deb in "$terminal_deb" "$server_deb"; do
    name=$(field "$deb" Package)
    [ "$(field "$deb" Version)" = "$version-1" ] \
        || fail "$name: version $(field "$deb" Version), the project is $version"
    [ "$(field "$deb" Architecture)" = "$(dpkg --print-architecture)" ] \
        || fail "$name: architecture $(field "$deb" Architecture)"
    field "$deb" Depends | grep -q 'libqt6core6 (>=' \
        || fail "$name: Depends lacks the Qt libraries the program links (dpkg-shlibdeps)"
done
[ "$(field "$terminal_deb" Package)" = stakora-terminal ] || fail "the terminal package's name"
[ "$(field "$server_deb" Package)" = stakora-server ] || fail "the server package's name"
for dep in libqt6sql6-sqlite libqt6webenginecore6-bin qt6-qpa-plugins; do
    has_dep "$terminal_deb" "$dep" || fail "stakora-terminal does not depend on $dep"
done
for dep in adduser init-system-helpers libqt6sql6-sqlite libqt6sql6-psql; do
    has_dep "$server_deb" "$dep" || fail "stakora-server does not depend on $dep"
done
[ "$(control_file "$terminal_deb" conffiles)" = /etc/stakora/Logo01.jpg ] \
    || fail "stakora-terminal's conffiles: '$(control_file "$terminal_deb" conffiles)'"
[ "$(control_file "$server_deb" conffiles)" = /etc/stakora/stakora-server.conf ] \
    || fail "stakora-server's conffiles: '$(control_file "$server_deb" conffiles)'"
control_file "$server_deb" postinst | grep -q 'adduser --system' \
    || fail "stakora-server's postinst does not add the system user"

step "contents"
contents "$terminal_deb" >"$tmp/terminal.list"
contents "$server_deb" >"$tmp/server.list"
for f in /usr/bin/stakora /usr/lib/stakora/stakora /usr/share/stakora/BtnBlank1.jpg \
    /usr/share/stakora/BtnBlank2.jpg /etc/stakora/Logo01.jpg \
    /usr/share/applications/stakora.desktop /usr/share/icons/hicolor/scalable/apps/stakora.svg; do
    grep -qx -- "$f" "$tmp/terminal.list" || fail "stakora-terminal lacks $f"
done
for f in /usr/bin/stakora-server /usr/lib/systemd/system/stakora-server.service \
    /etc/stakora/stakora-server.conf; do
    grep -qx -- "$f" "$tmp/server.list" || fail "stakora-server lacks $f"
done
# two packages that ship one file cannot be installed together
shared=$(comm -12 <(grep -v '/$' "$tmp/terminal.list" | sort) <(grep -v '/$' "$tmp/server.list" | sort))
[ -z "$shared" ] || fail "both packages ship: $shared"
! grep -E '^/(usr/local|home|root|tmp)/' "$tmp/terminal.list" "$tmp/server.list" \
    || fail "a package ships files outside the system's folders"

root=$tmp/root
mkdir -p "$root"
dpkg-deb -x "$terminal_deb" "$root"
dpkg-deb -x "$server_deb" "$root"
for f in usr/lib/stakora/stakora usr/bin/stakora-server; do
    [ -x "$root/$f" ] || fail "/$f is not executable"
    ! readelf -S "$root/$f" | grep -q '\.debug_info' || fail "/$f is not stripped"
done

# --- the systemd unit and its configuration file -------------------------------------------
step "systemd unit"
unit=$root/usr/lib/systemd/system/stakora-server.service
conf=$root/etc/stakora/stakora-server.conf
unit_value() { sed -n "s/^$1=//p" "$unit"; }
[ "$(unit_value User)" = stakora ] || fail "the unit does not run as the user stakora"
[ "$(unit_value StateDirectory)" = stakora ] || fail "the unit's StateDirectory is not stakora"
[ "$(unit_value EnvironmentFile)" = /etc/stakora/stakora-server.conf ] \
    || fail "the unit does not read /etc/stakora/stakora-server.conf"
for key in NoNewPrivileges ProtectSystem ProtectHome PrivateTmp; do
    [ -n "$(unit_value $key)" ] || fail "the unit lacks $key="
done
exec_start=$(unit_value ExecStart)
program=${exec_start%% *}
[ -x "$root$program" ] || fail "ExecStart's program $program is not in the package"
case " $exec_start " in
*" --demo"* | *" --admin "*) fail "ExecStart starts the server with demo data or the admin switches" ;;
esac

# the configuration file, read as systemd reads it (NAME=value lines, comments, quotes)
conf_value() { # NAME [FILE]
    (
        set -a
        # shellcheck disable=SC1090
        . "${2:-$conf}"
        eval "printf '%s' \"\${$1-}\""
    )
}
[ "$(conf_value STAKORA_DB)" = /var/lib/stakora/stakora.db ] \
    || fail "the configuration's database is '$(conf_value STAKORA_DB)', not /var/lib/stakora/stakora.db"
[ "$(conf_value STAKORA_BIND)" = 127.0.0.1 ] \
    || fail "the configuration binds to '$(conf_value STAKORA_BIND)', not 127.0.0.1"
[[ "$(conf_value STAKORA_PORT)" =~ ^[1-9][0-9]*$ ]] \
    || fail "the configuration's port '$(conf_value STAKORA_PORT)' is not a port"

# the start guard refuses the trial switches and lets TLS through
guard=$(sed -n "s/^ExecStartPre=\/bin\/sh -c '\(.*\)'\$/\1/p" "$unit" | sed 's/\$\$/$/g')
[ -n "$guard" ] || fail "the unit has no ExecStartPre guard"
for args in "--admin" "--port 1 --demo" "--demo" "--write-demo-info /tmp/x"; do
    ! STAKORA_ARGS=$args sh -c "$guard" 2>/dev/null || fail "the unit's guard lets '$args' through"
done
for args in "" "--tls-cert a.pem --tls-key b.pem" "--log-days 90"; do
    STAKORA_ARGS=$args sh -c "$guard" || fail "the unit's guard refuses '$args'"
done
# and the configuration as shipped passes it
STAKORA_ARGS=$(conf_value STAKORA_ARGS) sh -c "$guard" \
    || fail "the shipped configuration's STAKORA_ARGS hold --demo or --admin"

if command -v systemd-analyze >/dev/null; then
    # verify checks that the programs exist on this system: a copy of the unit names them
    # in the unpacked root
    mkdir -p "$tmp/unit"
    sed "s#=$program #=$root$program #" "$unit" >"$tmp/unit/stakora-server.service"
    if ! systemd-analyze verify --man=no "$tmp/unit/stakora-server.service" \
        >"$tmp/verify.log" 2>&1 || [ -s "$tmp/verify.log" ]; then
        cat "$tmp/verify.log" >&2
        fail "systemd-analyze verify found faults in the unit"
    fi
    echo "  systemd-analyze verify: no faults;" \
        "$(systemd-analyze security --offline=yes "$tmp/unit/stakora-server.service" 2>/dev/null \
            | sed -n 's/^.*Overall exposure level for [^:]*: //p')"
else
    echo "  systemd-analyze is not on this system: the unit was checked by the lines above only"
fi

# --- the desktop entry ------------------------------------------------------------------------
step "desktop entry"
desktop=$root/usr/share/applications/stakora.desktop
desktop_value() { sed -n "s/^$1=//p" "$desktop" | head -n1; }
[ "$(sed -n 1p "$desktop")" = "[Desktop Entry]" ] || fail "the desktop entry does not start with [Desktop Entry]"
[ "$(desktop_value Type)" = Application ] || fail "the desktop entry's Type"
[ -n "$(desktop_value Name)" ] || fail "the desktop entry has no Name"
exec_program=$(desktop_value Exec)
exec_program=${exec_program%% *}
[ -x "$root/usr/bin/$exec_program" ] || fail "the desktop entry's Exec $exec_program is not in /usr/bin"
icon=$(desktop_value Icon)
ls "$root"/usr/share/icons/hicolor/*/apps/"$icon".* >/dev/null 2>&1 \
    || fail "the desktop entry's icon $icon is not in the package"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate"
else
    echo "  desktop-file-validate is not on this system: the entry was checked by the lines above only"
fi

# --- the unpacked server and terminal against each other -----------------------------------
# The server runs as its unit runs it, with a configuration file's settings, the state folder
# /var/lib/stakora moved to $tmp/state and port 0 (a free port) instead of the configured one.
state=$tmp/state
mkdir -p "$state"
unit_command() { # CONFIG: the command line into the array cmd
    local word extra
    cmd=()
    for word in $exec_start; do
        # shellcheck disable=SC2016 # the unit's variables, as written in it
        case "$word" in
        "$program") cmd+=("$root$program") ;;
        '${STAKORA_DB}') cmd+=("$(conf_value STAKORA_DB "$1" | sed "s#^/var/lib/stakora/#$state/#")") ;;
        '${STAKORA_BIND}') cmd+=("$(conf_value STAKORA_BIND "$1")") ;;
        '${STAKORA_PORT}') cmd+=(0) ;;
        '$STAKORA_ARGS')
            read -r -a extra <<<"$(conf_value STAKORA_ARGS "$1")"
            cmd+=(${extra[@]+"${extra[@]}"})
            ;;
        /var/lib/stakora/*) cmd+=("$state/${word#/var/lib/stakora/}") ;;
        *'$'*) fail "ExecStart uses $word, which this check does not know" ;;
        *) cmd+=("$word") ;;
        esac
    done
}
# Starts the server of the array cmd in its own process group (with $pgpassfile as
# PGPASSFILE, never PGPASSWORD) and waits for its first line; NAME names its files.
start_server() { # NAME
    local pgenv=()
    if [ -n "$pgpassfile" ]; then pgenv=(PGPASSFILE="$pgpassfile"); fi
    env -u PGPASSWORD -u PGPASSFILE ${pgenv[@]+"${pgenv[@]}"} \
        setsid "${cmd[@]}" >"$tmp/$1.out" 2>"$tmp/$1.log" </dev/null &
    groups+=("$!")
    wait_for "$tmp/$1.out" '^stakora-server listening on http://127\.0\.0\.1:[0-9]+/$' 30 \
        || { cat "$tmp/$1.log" >&2; fail "the unpacked server did not start: ${cmd[*]}"; }
    url=$(sed -n 's/^stakora-server listening on //p' "$tmp/$1.out")
    echo "  $url"
    grep -qxF "WEBSERVER_URL=${url}tlx/"$'\r' "$state/URLCFG.TXT" \
        || fail "the server did not write URLCFG.TXT with its address into its state folder"
}

step "starting the unpacked server as its unit does"
pgpassfile=
unit_command "$conf"
db=$(conf_value STAKORA_DB | sed "s#^/var/lib/stakora/#$state/#")
# an operator, added the way the head office adds one
printf 'counter-pass\n' | "$root/usr/bin/stakora-server" --db "$db" --add-user clerk >"$tmp/adduser.log" 2>&1 \
    || { cat "$tmp/adduser.log" >&2; fail "stakora-server --add-user"; }
grep -q "user 'clerk' added" "$tmp/adduser.log" || fail "--add-user did not say it added the user"

start_server server

step "starting the unpacked terminal through its launcher"
# the shop's folder gets the head office's URLCFG.TXT
cp "$state/URLCFG.TXT" "$root/etc/stakora/URLCFG.TXT"
home=$tmp/home
mkdir -p "$home" "$tmp/run"
chmod 700 "$tmp/run"
find "$root/usr" -printf '%p %s %T@\n' | sort >"$tmp/usr.before"
env -u STAKORA_PROGRAM_DIR -u STAKORA_REGISTRY_DIR -u STAKORA_PDF_DIR -u XDG_CONFIG_HOME \
    -u XDG_DATA_HOME -u DISPLAY -u WAYLAND_DISPLAY \
    HOME="$home" XDG_RUNTIME_DIR="$tmp/run" QT_QPA_PLATFORM=offscreen \
    QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu --no-sandbox" \
    setsid "$root/usr/bin/stakora" >"$tmp/terminal.log" 2>&1 </dev/null &
terminal_pid=$!
groups+=("$terminal_pid")

# the terminal's first exchanges: the text table, then the start page in its browser
talked() {
    grep -q 'GET KPXSTRDATA status 0 ' "$tmp/server.log" \
        && grep -q 'GET START_PAGE status page ' "$tmp/server.log" \
        && grep -qF "navigate ${url}start.html" "$tmp/terminal.log"
}
for _ in $(seq 900); do
    talked && break
    kill -0 "$terminal_pid" 2>/dev/null || break
    sleep 0.1
done
if ! talked; then
    echo "--- server log" >&2
    cat "$tmp/server.log" >&2
    echo "--- terminal log" >&2
    tail -n 40 "$tmp/terminal.log" >&2
    fail "the unpacked terminal and server did not talk (the text table and the start page)"
fi
echo "  the terminal fetched the text table and showed the server's start page"
kill -0 "$terminal_pid" 2>/dev/null || fail "the terminal ended by itself"

work=$home/.local/share/stakora/work
for picture in BtnBlank1.jpg BtnBlank2.jpg; do
    target=$(readlink -f "$work/$picture" || true)
    { [ "$target" = "$root/usr/share/stakora/$picture" ] && [ -s "$target" ]; } \
        || fail "the launcher's working folder does not hold $picture from /usr/share/stakora"
done
[ -s "$home/.config/stakora/HKEY_CURRENT_USER.sqlite" ] \
    || fail "the terminal did not keep its settings in ~/.config/stakora"
find "$root/usr" -printf '%p %s %T@\n' | sort >"$tmp/usr.after"
cmp -s "$tmp/usr.before" "$tmp/usr.after" \
    || fail "the terminal wrote under /usr: $(diff "$tmp/usr.before" "$tmp/usr.after" | head -5)"

# --- the unpacked server on PostgreSQL ------------------------------------------------------
# The configuration file's own PostgreSQL lines, uncommented and pointed at a throwaway
# cluster; the password only in the pgpass file they name.
if ! ls /usr/lib/postgresql/*/bin/initdb >/dev/null 2>&1; then
    echo "  PostgreSQL is not installed here: the server was not started on it"
else
    step "starting the unpacked server on PostgreSQL, its password in a pgpass file"
    pg_dir=$tmp/pg
    chmod 711 "$tmp" # as root the cluster runs as nobody, which must reach its folder
    "$src/scripts/pg-test-cluster.sh" start "$pg_dir" >"$tmp/pg.log" 2>&1 \
        || { cat "$tmp/pg.log" >&2; fail "the PostgreSQL test cluster did not start"; }
    pg_url=$(sed -n 's/^STAKORA_PG_URL=//p' "$pg_dir/env")
    pg_password=$(sed -n 's/^PGPASSWORD=//p' "$pg_dir/env")
    pg_user=${pg_url#postgresql://}
    pg_user=${pg_user%%@*}
    pg_hostport=${pg_url#postgresql://*@}
    pg_hostport=${pg_hostport%%/*}
    pg_conf=$tmp/stakora-server-pg.conf
    sed -e "s#^\#STAKORA_DB=postgresql://.*#STAKORA_DB=$pg_url#" \
        -e "s#^\#PGPASSFILE=/etc/stakora/pgpass\$#PGPASSFILE=$root/etc/stakora/pgpass#" \
        "$conf" >"$pg_conf"
    { [ "$(conf_value STAKORA_DB "$pg_conf")" = "$pg_url" ] \
        && [ "$(conf_value PGPASSFILE "$pg_conf")" = "$root/etc/stakora/pgpass" ]; } \
        || fail "the configuration file lacks the lines #STAKORA_DB=postgresql://... and #PGPASSFILE=/etc/stakora/pgpass"
    # HOST:PORT:NAME:USER:PASSWORD
    printf '%s:%s:%s:%s:%s\n' "${pg_hostport%:*}" "${pg_hostport##*:}" "${pg_url##*/}" \
        "$pg_user" "$pg_password" >"$root/etc/stakora/pgpass"
    chmod 600 "$root/etc/stakora/pgpass"
    pgpassfile=$(conf_value PGPASSFILE "$pg_conf")
    printf 'counter-pass\n' | env -u PGPASSWORD PGPASSFILE="$pgpassfile" \
        "$root/usr/bin/stakora-server" --db "$pg_url" --add-user clerk >"$tmp/adduser-pg.log" 2>&1 \
        || { cat "$tmp/adduser-pg.log" >&2; fail "stakora-server --add-user on PostgreSQL"; }
    unit_command "$pg_conf"
    start_server server-pg
fi

step "all checks passed in $(($(date +%s) - started)) s"
