#!/bin/sh
# Checks what the compiler does not: every C++ source against .clang-format
# (clang-format --dry-run -Werror) and every shell script with shellcheck. Prints each
# finding and exits non-zero when there is any; changes nothing.
#
#   scripts/lint.sh          check
#   clang-format -i FILE...  then fixes the format of the files it names
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh
need_packages "$LINT_PACKAGES"

# The files of the tree: those git tracks and the new ones it would (build folders and
# other ignored files stay out); every file below the root where this is no git checkout.
tree_files() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files --cached --others --exclude-standard
    else
        find . -type f ! -path './build*' ! -path '*/node_modules/*' ! -path './.git/*' |
            sed 's|^\./||'
    fi
}

# A shell script: named *.sh, or a file whose first line starts a POSIX shell or bash.
is_shell_script() {
    case "$1" in
        *.sh) return 0 ;;
    esac
    first=$(head -n 1 "$1" 2>/dev/null | tr -d '\0') || return 1
    case "$first" in
        '#!/bin/sh'* | '#!/bin/bash'* | '#!/usr/bin/env sh'* | '#!/usr/bin/env bash'*) return 0 ;;
    esac
    return 1
}

cpp=$(mktemp)
shell=$(mktemp)
trap 'rm -f "$cpp" "$shell"' EXIT
tree_files | while IFS= read -r f; do
    [ -f "$f" ] || continue # deleted but not yet committed
    case "$f" in
        *.cpp | *.h) echo "$f" >>"$cpp" ;;
        *) if is_shell_script "$f"; then echo "$f" >>"$shell"; fi ;;
    esac
done

failed=0
echo "clang-format: $(wc -l <"$cpp") C++ sources"
if ! tr '\n' '\0' <"$cpp" | xargs -0 clang-format --dry-run -Werror; then
    echo "clang-format: findings above; fix them with clang-format -i on those files" >&2
    failed=1
fi
echo "shellcheck: $(wc -l <"$shell") shell scripts"
# -x follows the files a script sources (scripts/packages.sh), from the repository root.
if ! tr '\n' '\0' <"$shell" | xargs -0 shellcheck -x; then
    echo "shellcheck: findings above" >&2
    failed=1
fi
exit "$failed"
