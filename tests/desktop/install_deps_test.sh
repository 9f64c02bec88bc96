#!/usr/bin/env bash
# The install step asks the package index only when a package is missing. apt-get is
# replaced by a stub that records its calls; dpkg-query is the real one, or a stub that
# reports a chosen state.
set -euo pipefail
script="$1/scripts/install-deps.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat > "$work/bin/apt-get" <<STUB
#!/bin/sh
echo "apt-get \$*" >> "$work/calls"
STUB
cat > "$work/bin/sudo" <<'STUB'
#!/bin/sh
exec "$@"
STUB
chmod +x "$work/bin/apt-get" "$work/bin/sudo"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# What the script lists, read from its own array.
listed=$(sed -n '/^packages=(/,/^)/p' "$script" | sed -e '1d;$d' -e 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d')

# 1. This machine, as it is: every listed name must resolve to an installed package (or a
#    virtual name one provides), so nothing reaches apt-get.
rm -f "$work/calls"
PATH="$work/bin:$PATH" bash "$script" > "$work/out" 2>&1 || fail "script failed on this machine: $(cat "$work/out")"
if [ -e "$work/calls" ]; then fail "with everything installed apt-get ran: $(cat "$work/calls")"; fi

# 2. A stub dpkg-query: everything installed but xdotool; libclang-rt-dev only as a name
#    another package provides; sqlite3 left with its configuration files only (not installed).
{
  for name in $listed; do
    case "$name" in
      xdotool) ;;
      libclang-rt-dev) echo "ii |libclang-rt-14-dev|libclang-rt-dev (= 1:14.0), libfoo" ;;
      sqlite3) echo "rc |sqlite3|" ;;
      *) echo "ii |$name|" ;;
    esac
  done
} > "$work/status"
cat > "$work/bin/dpkg-query" <<STUB
#!/bin/sh
cat "$work/status"
STUB
chmod +x "$work/bin/dpkg-query"
rm -f "$work/calls"
PATH="$work/bin:$PATH" bash "$script" > "$work/out" 2>&1 || fail "script failed with two missing: $(cat "$work/out")"
expected="apt-get update
apt-get install -y --no-install-recommends sqlite3 xdotool"
if [ "$(cat "$work/calls" 2>/dev/null)" != "$expected" ]; then
  fail "with sqlite3 and xdotool missing apt-get saw: $(cat "$work/calls" 2>/dev/null)"
fi

# 3. No package installed at all: one update, then every listed name.
: > "$work/status"
rm -f "$work/calls"
PATH="$work/bin:$PATH" bash "$script" > "$work/out" 2>&1 || fail "script failed with nothing installed"
if [ "$(head -n 1 "$work/calls")" != "apt-get update" ] ||
   [ "$(sed -n 2p "$work/calls")" != "apt-get install -y --no-install-recommends $(echo $listed)" ]; then
  fail "with nothing installed apt-get saw: $(cat "$work/calls")"
fi

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "install step: all cases passed"
