#!/bin/sh
# Checks what the compiler does not, in every language of the tree, and changes nothing:
#   C, C++      clang-format --dry-run -Werror (.clang-format), then clang-tidy (.clang-tidy)
#               on every source of the lint preset's build (configured only, in build-lint)
#   shell       shellcheck
#   JavaScript  ESLint and Prettier --check, at the versions tools/lint/package-lock.json
#               pins (installed with npm ci into tools/lint/node_modules)
#   Python      pyflakes
# Prints each finding and how long each linter took; exits non-zero when there is any.
#
#   scripts/lint.sh          check
#   clang-format -i FILE...  then fixes the format of the C++ files it names
#   tools/lint/node_modules/.bin/prettier --config tools/lint/prettierrc.json --write FILE...
#                            and of the JavaScript files
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh
# The lint build is configured like any other, with clang: clang-tidy reads its flags.
need_packages "$LINT_PACKAGES" "$BUILD_PACKAGES" "$CLANG_PACKAGES"
# The npm that comes with Debian's nodejs; a nodejs that brings its own npm is kept as it is.
command -v npm >/dev/null 2>&1 || need_packages nodejs npm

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

# The first line of a file, for the scripts that name their interpreter there.
first_line() {
    head -n 1 "$1" 2>/dev/null | tr -d '\0' || true
}

# A shell script: named *.sh, or a file whose first line starts a POSIX shell or bash.
is_shell_script() {
    case "$1" in
        *.sh) return 0 ;;
    esac
    case "$(first_line "$1")" in
        '#!/bin/sh'* | '#!/bin/bash'* | '#!/usr/bin/env sh'* | '#!/usr/bin/env bash'*) return 0 ;;
    esac
    return 1
}

# A Python script: named *.py, or a file whose first line starts Python.
is_python_script() {
    case "$1" in
        *.py) return 0 ;;
    esac
    case "$(first_line "$1")" in
        '#!'*python*) return 0 ;;
    esac
    return 1
}

lists=$(mktemp -d)
trap 'rm -rf "$lists"' EXIT
cpp="$lists/cpp" shell="$lists/shell" js="$lists/js" python="$lists/python"
: >"$cpp"
: >"$shell"
: >"$js"
: >"$python"
tree_files | while IFS= read -r f; do
    [ -f "$f" ] || continue # deleted but not yet committed
    case "$f" in
        *.cpp | *.h | *.c) echo "$f" >>"$cpp" ;;
        *.js | *.mjs | *.cjs) echo "$f" >>"$js" ;;
        *) if is_shell_script "$f"; then
            echo "$f" >>"$shell"
        elif is_python_script "$f"; then
            echo "$f" >>"$python"
        fi ;;
    esac
done

failed=0
started=$(date +%s)
# Says how long the linter that began at $started took, and starts the clock again.
took() {
    now=$(date +%s)
    echo "$1: $((now - started)) s"
    started=$now
}

echo "clang-format: $(wc -l <"$cpp") C and C++ sources"
if ! tr '\n' '\0' <"$cpp" | xargs -0 clang-format --dry-run -Werror; then
    echo "clang-format: findings above; fix them with clang-format -i on those files" >&2
    failed=1
fi
took clang-format

# clang-tidy reads each source's flags from the lint build's compile_commands.json: every
# source of the tree that some target compiles there (a source built into several
# libraries once), and through them the tree's headers (HeaderFilterRegex). The page's own
# C++ needs Emscripten's headers and is left to its compiler.
cmake --preset lint >/dev/null
sed -n 's|^ *"file": "\(.*\)",\{0,1\}$|\1|p' build-lint/compile_commands.json |
    sed "s|^$(pwd)/||" | sort -u >"$lists/compiled"
sort "$cpp" | comm -12 - "$lists/compiled" >"$lists/tidy"
echo "clang-tidy: $(wc -l <"$lists/tidy") C and C++ sources, $(jobs) at a time"
if ! tr '\n' '\0' <"$lists/tidy" |
    xargs -0 -n 2 -P "$(jobs)" clang-tidy -p build-lint --quiet 2>"$lists/tidy-log"; then
    # clang-tidy's own lines (how many warnings it hid as outside the tree) only when it fails.
    grep -v -e 'warnings\{0,1\} generated\.$' -e '^Suppressed [0-9]* warnings' \
        -e '^Use -header-filter=' "$lists/tidy-log" >&2 || true
    echo "clang-tidy: findings above" >&2
    failed=1
fi
took clang-tidy

echo "shellcheck: $(wc -l <"$shell") shell scripts"
# -x follows the files a script sources (scripts/packages.sh), from the repository root.
if ! tr '\n' '\0' <"$shell" | xargs -0 shellcheck -x; then
    echo "shellcheck: findings above" >&2
    failed=1
fi
took shellcheck

# The linters at the pinned versions, installed again only when the lock file changed.
lint_tools=tools/lint
if ! cmp -s "$lint_tools/package-lock.json" "$lint_tools/node_modules/.installed-lock.json"; then
    (cd "$lint_tools" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
    cp "$lint_tools/package-lock.json" "$lint_tools/node_modules/.installed-lock.json"
fi
echo "eslint, prettier: $(wc -l <"$js") JavaScript files"
if ! tr '\n' '\0' <"$js" |
    xargs -0 "$lint_tools/node_modules/.bin/eslint" --config "$lint_tools/eslint.config.js"; then
    echo "eslint: findings above" >&2
    failed=1
fi
if ! tr '\n' '\0' <"$js" | xargs -0 "$lint_tools/node_modules/.bin/prettier" --log-level warn \
    --config "$lint_tools/prettierrc.json" --check; then
    echo "prettier: the files above are not formatted; format them with" >&2
    echo "  $lint_tools/node_modules/.bin/prettier --config $lint_tools/prettierrc.json --write FILE" >&2
    failed=1
fi
took "eslint, prettier"

echo "pyflakes: $(wc -l <"$python") Python scripts"
if ! tr '\n' '\0' <"$python" | xargs -0 pyflakes3; then
    echo "pyflakes: findings above" >&2
    failed=1
fi
took pyflakes
exit "$failed"
