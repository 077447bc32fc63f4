#!/usr/bin/env bash
# The manual pages against the programs they describe:
#  - `vemora-render --help` prints, on standard output and with exit code 0, exactly the lines
#    of the SYNOPSIS of vemora-render(1) as man formats it (so the two cannot drift apart);
#  - both pages format without a warning from groff (what lintian's manual-page check runs);
#  - every option the renderer's synopsis names has its own entry under OPTIONS.
# Usage: manual_test.sh <vemora-render> <folder of the configured pages (vemora.1, vemora-render.1)>
set -u

render="$1"
pages="$2"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A page as plain text, wide enough that no line of the synopsis wraps, without hyphenation.
format() { LC_ALL=C.UTF-8 groff -man -Tascii -rLL=250n -rHY=0 -P-cbou "$1" 2>&1; }
# The lines of one section (its heading excluded), blank lines dropped, spaces squeezed.
section() { sed -n "/^$1\$/,/^[A-Z][A-Z ]*\$/p" | sed '1d;$d' | sed 's/^ *//; s/  */ /g' | grep -v '^$'; }

help_out=$("$render" --help 2>/dev/null)
help_status=$?
[ "$help_status" -eq 0 ] || fail "vemora-render --help ends with exit code $help_status"
from_help=$(echo "$help_out" | sed 's/^usage: //; s/^ *//; s/  */ /g')
from_page=$(format "$pages/vemora-render.1" | section SYNOPSIS)
if [ "$from_help" != "$from_page" ] || [ -z "$from_page" ]; then
    fail "the synopsis of --help and of vemora-render(1) differ"
    diff <(echo "$from_help") <(echo "$from_page")
else
    echo "synopsis (--help and the manual page):"
    echo "$from_page" | sed 's/^/   /'
fi

# The usage error prints the same synopsis, on standard error.
usage_err=$("$render" 2>&1 >/dev/null)
[ "$usage_err" = "$help_out" ] || fail "the usage error's synopsis differs from --help's"

for page in vemora.1 vemora-render.1; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$pages/$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page: groff warns: $warnings"
done

options=$(format "$pages/vemora-render.1" | section OPTIONS)
for option in $(echo "$from_page" | grep -o -- '--[a-z]*' | sort -u); do
    echo "$options" | grep -q -- "^$option\\b" || fail "$option has no entry under OPTIONS"
done

if [ "$failures" -eq 0 ]; then
    echo "PASS"
    exit 0
fi
exit 1
