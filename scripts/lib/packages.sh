# ensure_packages PKG...: installs the Debian packages that are missing (as root, or through sudo;
# where neither can be, prints the command for root and fails).
. "$(dirname "${BASH_SOURCE[0]}")/root.sh"

ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ "${#missing[@]}" -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local install="DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends"
  as_root "to install the missing Debian packages: ${missing[*]}" \
    "apt-get update -qq && $install ${missing[*]}" || { echo "Then run this command again."; exit 1; }
}
