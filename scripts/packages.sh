# Sourced by the scripts: installs the Debian packages the build needs, only when missing.

# Packages for building the program alone (tests off); the font and Qt's Chinese texts are also
# needed to run it (and to test it).
QINGHE_PROGRAM_PACKAGES=(
  g++ cmake ninja-build pkg-config
  libicu-dev libre2-dev libcurl4-openssl-dev
  qt6-base-dev libxcb1-dev fonts-wqy-microhei qt6-translations-l10n
)

# Packages for building and testing everything: the program's, plus the test frameworks, the
# loopback web server and the benchmarks.
QINGHE_BUILD_PACKAGES=(
  "${QINGHE_PROGRAM_PACKAGES[@]}"
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
)

# The tests on a virtual display: the session-manager test's real XSMP session manager (xsm),
# the ICE authority tool it runs and the tools that press its buttons and find its windows; the
# window-title test's locale sources, from which it makes zh_CN.GB18030 when that is missing;
# the list-events test's session bus and the desktop's accessibility bus on it.
QINGHE_DISPLAY_TEST_PACKAGES=(xvfb xauth x11-session-utils x11-xserver-utils xdotool x11-utils
  locales dbus-daemon dbus-bin at-spi2-core)

# The refresh bench: the virtual display it runs the window on, Xlib, with which it sees the
# window mapped, and valgrind, whose callgrind counts instructions.
QINGHE_BENCH_PACKAGES=(xvfb libx11-dev valgrind)

# The formatter that scripts/check-format holds the C++ sources to.
QINGHE_FORMAT_PACKAGES=(clang-format)

# What running the program needs besides the libraries it links: libcurl, which it loads at its
# first request, and what a desktop needs to open links from it.
QINGHE_RUN_PACKAGES=(libcurl4 xdg-utils)

# Building the Debian package (dependencies from the binary need dpkg-shlibdeps and file).
QINGHE_PACKAGE_PACKAGES=(dpkg-dev file)

# Checking the Debian package's contents and metadata.
QINGHE_PACKAGE_CHECK_PACKAGES=(lintian desktop-file-utils appstream)

# A virtual display with a window manager and tray, and the tools to photograph it.
QINGHE_SCREENSHOT_PACKAGES=(xvfb xauth icewm imagemagick xdotool x11-utils)

# How long a busy package system (another apt or dpkg holding its lock) is waited for.
QINGHE_APT_LOCK_WAIT=${QINGHE_APT_LOCK_WAIT:-300}

# Runs an apt-get command; while another apt or dpkg holds the lock, waits and tries again for
# up to QINGHE_APT_LOCK_WAIT seconds instead of failing at once.
apt_get_waiting() {
  local deadline=$((SECONDS + QINGHE_APT_LOCK_WAIT))
  local log status
  log=$(mktemp)
  while true; do
    status=0
    "$@" 2>"$log" || status=$?
    cat "$log" >&2
    if [ "$status" -eq 0 ]; then
      rm -f "$log"
      return 0
    fi
    if ! grep -qE 'Could not get lock|Unable to acquire|Unable to lock' "$log" \
        || [ "$SECONDS" -ge "$deadline" ]; then
      rm -f "$log"
      return "$status"
    fi
    echo "The package system is busy (another apt or dpkg is running); trying again in 10 s." >&2
    sleep 10
  done
}

ensure_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' \
      || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
    echo "Installing missing packages with sudo (you are not root): ${missing[*]}"
  else
    echo "Installing missing packages: ${missing[*]}"
  fi
  local wait=(-o "DPkg::Lock::Timeout=$QINGHE_APT_LOCK_WAIT")
  apt_get_waiting "${sudo[@]}" apt-get "${wait[@]}" update -qq
  apt_get_waiting "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get "${wait[@]}" install -y --no-install-recommends "${missing[@]}"
}
