#!/bin/sh
# Starts the Stakora terminal as installed:
#   /etc/stakora              the shop's folder: URLCFG.TXT, the logo, a TLS_CA_FILE
#   /usr/lib/stakora/stakora  the program
#   /usr/share/stakora        the button pictures
# The operator's own files live under the home folder: settings and the journal in
# ~/.config/stakora, receipts printed to PDF in ~/.local/share/stakora/receipts, and the
# working folder ~/.local/share/stakora/work, which holds the button pictures (the buttons
# load them from the working folder) and the logon log.
set -eu
self=$(readlink -f "$0")
usr=$(dirname "$(dirname "$self")")
# the folders are found from this script's own place, so that an unpacked copy runs as
# well; /etc is the system's for any other prefix (/usr/local), where cmake --install puts
# the logo
case $usr in
*/usr) top=${usr%/usr} ;;
*) top= ;;
esac
: "${STAKORA_PROGRAM_DIR:=$top/etc/stakora}"
export STAKORA_PROGRAM_DIR
if [ ! -f "$STAKORA_PROGRAM_DIR/URLCFG.TXT" ]; then
    echo "stakora: $STAKORA_PROGRAM_DIR/URLCFG.TXT is missing: the terminal does not know its" \
        "server (copy the head office's URLCFG.TXT there)" >&2
fi
work=${XDG_DATA_HOME:-$HOME/.local/share}/stakora/work
mkdir -p "$work"
for picture in BtnBlank1.jpg BtnBlank2.jpg; do
    # a picture of the shop's own (a plain file) stays; a link follows the installed one
    if [ ! -f "$work/$picture" ] || [ -L "$work/$picture" ]; then
        ln -sfn "$usr/share/stakora/$picture" "$work/$picture"
    fi
done
cd "$work"
exec "$usr/lib/stakora/stakora" "$@"
