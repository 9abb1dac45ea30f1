# Shared set-up of scripts/demo and scripts/test: installs what is missing
# (Debian 12, as root) and configures a build directory.
set -euo pipefail

LV_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
LV_PACKAGES=(build-essential cmake ninja-build ccache pkg-config
             zlib1g-dev libpng-dev libjpeg62-turbo-dev libfreetype-dev libsdl2-dev
             libgtest-dev libgmock-dev libbenchmark-dev libpixman-1-dev
             sox openmpt123 libopenmpt-dev libxmp-dev xmp tecnoballz-data libsndfile1-dev libsox-fmt-mp3
             libfontconfig-dev ttf-bitstream-vera xfonts-base fonts-dejavu-core libsdl2-ttf-dev
             libcairo2-dev imagemagick netpbm libjpeg-turbo-progs
             xvfb xauth xdotool libx11-dev libxext-dev)

lv_install_dependencies() {
    local missing=()
    for pkg in "${LV_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
    done
    if ((${#missing[@]})); then
        echo "Installing: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# lv_build <dir> [cmake options...]: configure once, then build everything.
lv_build() {
    local dir=$1
    shift
    export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/lumivista-ccache}
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S "$LV_ROOT" -B "$dir" -G Ninja "$@"
    fi
    cmake --build "$dir" -j "$(nproc)"
}
