# Sourced by the set-up scripts: installs the Debian packages that are not installed yet.
ensure_packages() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

BUILD_PACKAGES=(cmake ninja-build g++ libgtest-dev libbenchmark-dev qt6-base-dev dpkg-dev file
    fonts-dejavu-core clang libclang-rt-14-dev zlib1g-dev liblz4-dev)
# The install check validates the desktop entry, the metainfo and the .deb with these.
PACKAGE_CHECK_PACKAGES=(lintian appstream desktop-file-utils)
