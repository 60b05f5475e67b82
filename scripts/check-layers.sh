#!/usr/bin/env bash
# Fails when a source file includes a header of a higher layer. Includes are written from the
# project root ("settings/FTUserDefaults.h"), so the folder of every include names its layer.
# The layers, lowest first, and what each may include besides itself:
#
#   core            nothing
#   platform/api    core
#   platform/linux  core, platform/api
#   settings        core, platform/api
#   engine          settings and below
#   voice           engine and below
#   device          voice and below
#   collections     device and below
#   account         collections and below (sign-in and the backup service's session)
#   backup          account and below (the client of the backup service, never cloud/)
#   screens         backup and below
#   app             screens and below, platform/linux
#   widget          itself only (Quendle, the shortcut widgets, links nothing of Tarnwick)
#   cloud           only itself (the backup server builds apart from the application)
#   tests, bench,   everything
#   fuzz
#
# Qt modules are kept in their layers by the link libraries instead: a library that links only
# Qt Core has no Qt Widgets headers on its include path.
#
#   scripts/check-layers.sh [ROOT]     exit 0 when every include goes downwards, else 1
set -euo pipefail
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$root"

declare -A allowed=(
  [core]="core"
  [platform/api]="core platform/api"
  [platform/linux]="core platform/api platform/linux"
  [settings]="core platform/api settings"
  [engine]="core platform/api settings engine"
  [voice]="core platform/api settings engine voice"
  [device]="core platform/api settings engine voice device"
  [collections]="core platform/api settings engine voice device collections"
  [account]="core platform/api settings engine voice device collections account"
  [backup]="core platform/api settings engine voice device collections account backup"
  [screens]="core platform/api settings engine voice device collections account backup screens"
  [app]="core platform/api platform/linux settings engine voice device collections account backup screens app"
  [widget]="widget"
  [cloud]="cloud"
  [tests]="*"
  [bench]="*"
  [fuzz]="*"
)

layer_of() {
  local path="$1"
  case "$path" in
    platform/*/*) local rest="${path#platform/}"; echo "platform/${rest%%/*}" ;;
    */*) echo "${path%%/*}" ;;
    *) echo "" ;;
  esac
}

status=0
while IFS= read -r file; do
  from="$(layer_of "$file")"
  [[ -n "$from" ]] || continue
  if [[ -z "${allowed[$from]+set}" ]]; then
    echo "check-layers: $file: the folder \"$from\" has no place in the layer order (add it to scripts/check-layers.sh)" >&2
    status=1
    continue
  fi
  while IFS= read -r hit; do
    line="${hit%%:*}"
    target="$(sed -E 's/^[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]+"([^"]+)".*/\1/' <<<"$hit")"
    case "$target" in
      *.moc|moc_*|ui_*) continue ;;
    esac
    to="$(layer_of "$target")"
    if [[ -z "$to" ]]; then
      echo "check-layers: $file:$line: include \"$target\" is not written from the project root" >&2
      status=1
    elif [[ "${allowed[$from]}" != "*" && " ${allowed[$from]} " != *" $to "* ]]; then
      echo "check-layers: $file:$line: $from includes \"$target\" of the higher layer $to" >&2
      status=1
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' "$file" || true)
done < <(git ls-files -co --exclude-standard -- '*.h' '*.cpp' | grep -Ev '^(build|third_party)/')

if ((status == 0)); then
  echo "check-layers: every include goes downwards"
fi
exit "$status"
