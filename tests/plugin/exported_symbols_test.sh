#!/usr/bin/env bash
# The module's dynamic symbol table exports the three VST3 entry points and nothing else.
set -euo pipefail
library="$1"
exported=$(nm -D --defined-only "$library" | awk '$2 ~ /^[TDBRVWiu]$/ { print $3 }' | sort | tr '\n' ' ')
expected="GetPluginFactory ModuleEntry ModuleExit "
if [ "$exported" != "$expected" ]; then
    echo "exported: $exported"
    echo "expected: $expected"
    exit 1
fi
echo "exports: $exported"
