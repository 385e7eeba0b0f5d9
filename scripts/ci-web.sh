#!/bin/sh
# CI for the browser page: builds it with Emscripten, builds the native helper that plays
# the same input under the headless backend, and runs the Playwright test in Debian's
# Chromium. Exits non-zero when anything fails.
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh

scripts/web.sh --build

need_packages chromium
# The npm that comes with Debian's nodejs; a nodejs that brings its own npm is kept as it is.
command -v npm >/dev/null 2>&1 || need_packages nodejs npm

cmake --build build-webnative --target web_reference help_text pacer_tests -j "$(jobs)"
build-webnative/tests/platform/pacer_tests --gtest_brief=1

cd tests/web
npm ci --no-audit --no-fund
# Every test file of the page, one at a time (each starts a browser of its own).
node --test --test-concurrency=1 ./*.test.mjs
