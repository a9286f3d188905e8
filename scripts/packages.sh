# Sourced by the scripts: installs the Debian packages the build needs, only when missing.

# Packages for building and testing everything.
QINGHE_BUILD_PACKAGES=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libicu-dev libre2-dev libcurl4-openssl-dev libcpp-httplib-dev
  qt6-base-dev fonts-wqy-microhei
)

# The formatter that scripts/check-format holds the C++ sources to.
QINGHE_FORMAT_PACKAGES=(clang-format)

# What a desktop needs to open links from the program.
QINGHE_RUN_PACKAGES=(xdg-utils)

# A virtual display with a window manager and tray, and the tools to photograph it.
QINGHE_SCREENSHOT_PACKAGES=(xvfb xauth icewm imagemagick xdotool x11-utils)

ensure_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' \
      || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  echo "Installing missing packages: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}
