#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what landed where:
# the programs, the reader in the libexec folder (and not among the user's
# commands), the manual pages, the bash completion (run), the MIME types
# (built into a MIME database), the desktop entry and the AppStream file
# (validated when the validators are installed).
# Arguments: BUILD_DIR BINDIR LIBEXECDIR DATADIR MANDIR gui|nogui
set -u
build=$1 bindir=$2 libexecdir=$3 datadir=$4 mandir=$5 gui=$6
prefix=$(mktemp -d "${TMPDIR:-/tmp}/orvane-install-XXXXXX")
trap '[ -n "${KEEP:-}" ] || rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
have() { [ -e "$prefix/$1" ] || fail "$1 is not installed"; }

cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log"; rm -f "$prefix.log"; fail "cmake --install failed"; exit 1; }
rm -f "$prefix.log"

have "$bindir/orvane-cli"
have "$libexecdir/orvane/orvane-jet-reader"
[ -e "$prefix/$bindir/orvane-jet-reader" ] && fail "orvane-jet-reader is among the user's commands"
have "$mandir/man1/orvane-cli.1"
have "$datadir/bash-completion/completions/orvane-cli"
"$prefix/$bindir/orvane-cli" --version | grep -q '^orvane-cli ' || fail "the installed orvane-cli does not run"

pages=("$prefix/$mandir/man1/orvane-cli.1")
if [ "$gui" = gui ]; then
  for f in "$bindir/orvane" "$mandir/man1/orvane.1" "$datadir/applications/orvane.desktop" \
           "$datadir/mime/packages/orvane.xml" "$datadir/metainfo/org.orvane.Orvane.metainfo.xml" \
           "$datadir/icons/hicolor/scalable/apps/orvane.svg"; do
    have "$f"
  done
  pages+=("$prefix/$mandir/man1/orvane.1")
fi

# The manual pages format without a warning.
if command -v groff >/dev/null; then
  for page in "${pages[@]}"; do
    [ -e "$page" ] || continue
    warnings=$(groff -man -ww -z "$page" 2>&1)
    [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
  done
fi

# The completion, run as bash runs it, with the installed orvane-cli.
complete_words() {
  PATH="$prefix/$bindir:$PATH" bash -c '
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _orvane_cli; printf "%s\n" "${COMPREPLY[@]}"' _ "$prefix/$datadir/bash-completion/completions/orvane-cli" "$@"
}
complete_words orvane-cli ex | grep -qx export || fail "completion: 'ex' does not give export"
complete_words orvane-cli create- | grep -qx create-table || fail "completion: 'create-' does not give create-table"
opts=$(complete_words orvane-cli export db --n)
echo "$opts" | grep -qx -- --no-header && echo "$opts" | grep -qx -- --null || fail "completion: export's --n options: $opts"
complete_words orvane-cli tables -f dB | grep -q '^dBase\\ III$' || fail "completion: formats after -f"
complete_words orvane-cli schema --dialect p | grep -qx postgresql || fail "completion: dialects"

if [ "$gui" = gui ]; then
  # The MIME types, built into a database of their own beside the system's.
  xml="$prefix/$datadir/mime/packages/orvane.xml"
  if command -v update-mime-database >/dev/null; then
    mime="$prefix/mime-check"
    mkdir -p "$mime/packages"
    cp "$xml" "$mime/packages/"
    [ -e /usr/share/mime/packages/freedesktop.org.xml ] && cp /usr/share/mime/packages/freedesktop.org.xml "$mime/packages/"
    update-mime-database "$mime" >/dev/null 2>&1 || fail "update-mime-database refuses orvane.xml"
    for pair in "application/vnd.ms-access:*.accdb" "application/x-dbf:*.dbf" "application/x-paradox:*.db" \
                "application/x-btrieve-dictionary:*.ddf"; do
      awk -F: -v want="$pair" '$2 ":" $3 == want { found = 1 } END { exit !found }' "$mime/globs2" || fail "MIME glob $pair is missing"
    done
  fi
  # The desktop entry names every type the MIME file defines.
  desktop="$prefix/$datadir/applications/orvane.desktop"
  for type in $(sed -n 's/.*<mime-type type="\([^"]*\)".*/\1/p' "$xml"); do
    grep -q "^MimeType=.*$type;" "$desktop" || fail "the desktop entry does not name $type"
  done
  if command -v desktop-file-validate >/dev/null; then
    out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
  fi
  if command -v appstreamcli >/dev/null; then
    out=$(appstreamcli validate --no-net "$prefix/$datadir/metainfo/org.orvane.Orvane.metainfo.xml" 2>&1) ||
      fail "appstreamcli validate: $out"
  fi
fi

[ "$failures" -eq 0 ] && echo "all installed files are in place"
exit $((failures > 0))
