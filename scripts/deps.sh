# Installs the Debian packages that building, running and testing Stakora need, when
# any is missing: apt-get as root, sudo otherwise. Sourced by ./run and ./test.
STAKORA_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-qpa-plugins libqt6opengl6-dev libgl-dev
  qt6-webengine-dev qt6-httpserver-dev qt6-websockets-dev
  libgtest-dev libgmock-dev libbenchmark-dev libzxing-dev
  poppler-utils xvfb xauth fonts-dejavu-core openssl
  libqt6sql6-psql postgresql-15
  dpkg-dev
)

stakora_install_deps() {
  local missing=()
  local p
  for p in "${STAKORA_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
      sudo="sudo"
    else
      echo "error: these Debian packages are missing and cannot be installed without root" >&2
      echo "       (run as root, or give this user sudo): ${missing[*]}" >&2
      return 1
    fi
  fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq || { echo "error: apt-get update failed" >&2; return 1; }
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" || {
    echo "error: apt-get install failed for: ${missing[*]}" >&2
    return 1
  }
}

stakora_build() {
  local dir="$1"; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$(nproc)"
}
